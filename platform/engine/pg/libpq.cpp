/*
 * Fills a table of function pointers from the PostgreSQL client library, which is opened at run
 * time. The first call of libpq() opens the library, looks up each function by name and keeps the
 * finished table in a static; later calls return the same table. A library or function that cannot
 * be found is reported as kServerError, with the loader's own message where there is one.
 */
#include "libpq.h"

#include <engine/engineerror.h>

#include <dlfcn.h>

#include <string>

namespace engine {

namespace {

// The run-time name with its ABI number; the plain libpq.so usually comes only with the
// development files.
constexpr const char* kLibraryName = "libpq.so.5";

[[noreturn]] void throwNotLoaded()
{
    // dlerror() gives the text of the latest failure and clears it, so this must run right after
    // the failing call. It can return null, hence the fallback to the library name.
    const char* detail = dlerror();
    throw EngineError(kServerError, "The PostgreSQL client library cannot be loaded",
                      {std::string("Detail: ") + (detail != nullptr ? detail : kLibraryName)});
}

template <class Function>
void load(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    if (function == nullptr) {
        throwNotLoaded();
    }
}

Libpq loadLibpq()
{
    // RTLD_NOW resolves the symbols here, so a missing one shows up now and not in the middle of a
    // query. The library stays open on success, because the pointers are valid only while it is
    // loaded.
    void* library = dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        throwNotLoaded();
    }
    Libpq functions;
    // The text and the member must name the same function, as the compiler cannot check the text.
    // One missing function, such as a pipeline call in an older libpq, fails the whole load.
    load(library, "PQbackendPID", functions.PQbackendPID);
    load(library, "PQcancel", functions.PQcancel);
    load(library, "PQclear", functions.PQclear);
    load(library, "PQcmdTuples", functions.PQcmdTuples);
    load(library, "PQconnectdbParams", functions.PQconnectdbParams);
    load(library, "PQconninfoFree", functions.PQconninfoFree);
    load(library, "PQconninfoParse", functions.PQconninfoParse);
    load(library, "PQconsumeInput", functions.PQconsumeInput);
    load(library, "PQenterPipelineMode", functions.PQenterPipelineMode);
    load(library, "PQerrorMessage", functions.PQerrorMessage);
    load(library, "PQexec", functions.PQexec);
    load(library, "PQexitPipelineMode", functions.PQexitPipelineMode);
    load(library, "PQfinish", functions.PQfinish);
    load(library, "PQfreeCancel", functions.PQfreeCancel);
    load(library, "PQfreemem", functions.PQfreemem);
    load(library, "PQftype", functions.PQftype);
    load(library, "PQgetCancel", functions.PQgetCancel);
    load(library, "PQgetResult", functions.PQgetResult);
    load(library, "PQgetisnull", functions.PQgetisnull);
    load(library, "PQgetlength", functions.PQgetlength);
    load(library, "PQgetvalue", functions.PQgetvalue);
    load(library, "PQisBusy", functions.PQisBusy);
    load(library, "PQnfields", functions.PQnfields);
    load(library, "PQnotifies", functions.PQnotifies);
    load(library, "PQntuples", functions.PQntuples);
    load(library, "PQpipelineSync", functions.PQpipelineSync);
    load(library, "PQprepare", functions.PQprepare);
    load(library, "PQputCopyData", functions.PQputCopyData);
    load(library, "PQputCopyEnd", functions.PQputCopyEnd);
    load(library, "PQreset", functions.PQreset);
    load(library, "PQresetPoll", functions.PQresetPoll);
    load(library, "PQresetStart", functions.PQresetStart);
    load(library, "PQresultErrorField", functions.PQresultErrorField);
    load(library, "PQresultStatus", functions.PQresultStatus);
    load(library, "PQsendPrepare", functions.PQsendPrepare);
    load(library, "PQsendQueryPrepared", functions.PQsendQueryPrepared);
    load(library, "PQsetNoticeProcessor", functions.PQsetNoticeProcessor);
    load(library, "PQsocket", functions.PQsocket);
    load(library, "PQstatus", functions.PQstatus);
    return functions;
}

}  // namespace

const Libpq& libpq()
{
    // Loaded once and kept for the life of the program; a failed load is tried again next time.
    static const Libpq functions = loadLibpq();
    return functions;
}

}  // namespace engine
