/*
 * Turns the words of a command line into an Arguments value, then holds that value against one
 * command's form. parseArguments() goes through the words once, from left to right, and sorts them
 * into options, the command and operands; it knows the options but no command. checkForm() comes
 * second, once the caller has the CommandForm for the command. Both report by throwing UsageError,
 * whose usage line stays empty while parsing, as no form is known there. Values such as dates and
 * prices pass through as plain text.
 */
#include "adminargs.h"

#include <algorithm>

namespace {

// Options that stand alone. They are stored with an empty list of values, so ask for them with
// Arguments::has(); Arguments::value() would call front() on that empty list. An option belongs in
// just one of these three tables, because the valued and range tables are searched first and a
// name found there takes the words after it.
const char* const kKnownOptions[] = {"--semicolon", "--bom", "--force", "--repair", "--help", "-h", "--version"};
// Options followed by a value of their own.
const char* const kValuedOptions[] = {"--record", "--since", "--before", "--csv", "--sheet", "--order"};
// Options followed by two values: a range's bounds.
const char* const kRangeOptions[] = {"--names", "--prices"};

// Searches the half-open range from begin to end. The table holds C strings, but std::find
// compares each with a std::string, so texts are compared and not pointers. Letter case counts:
// "--Force" does not match "--force".
bool isOneOf(const std::string& word, const char* const* begin, const char* const* end)
{
    return std::find(begin, end, word) != end;
}

// "1 argument", "2 arguments", "no argument or 2 arguments".
std::string countsText(const std::vector<std::size_t>& counts)
{
    std::string text;
    // Each count but the first gets " or " before it: {0, 2} makes "no argument or 2" here.
    for (std::size_t count : counts) {
        text += text.empty() ? "" : " or ";
        text += count == 0 ? "no argument" : std::to_string(count);
    }
    // The last count alone picks the ending, so counts read best in rising order: {1, 2} gives "1
    // or 2 arguments". After a last 0 nothing is added, as "no argument" has its noun already. The
    // list must not be empty, because back() needs an element.
    const std::size_t last = counts.back();
    return last == 0 ? text : text + (last == 1 ? " argument" : " arguments");
}

}  // namespace

// A const object at namespace scope is private to its source file unless declared extern first, so
// including adminargs.h is what lets other files link to this text. The option tables above are
// separate from it: a new option has to go into both to be accepted and documented.
const char* const kHelp = "Usage: sklad-admin COMMAND [ARGUMENT...] [OPTION...]\n"
                          "\n"
                          "Commands:\n"
                          "  alias                  list the defined aliases\n"
                          "  alias NAME LOCATION    define or replace an alias: a folder of table files, or\n"
                          "                         a database on a PostgreSQL server\n"
                          "                         (postgresql://host:port/dbname)\n"
                          "  create TABLE           create an empty goods table (its folder must exist)\n"
                          "  demo TABLE             create a goods table holding about twenty demo goods\n"
                          "  check TABLE            check a table through and through; with --repair,\n"
                          "                         build a missing or damaged name index again\n"
                          "  find TABLE TEXT        print the number and name of every product whose\n"
                          "                         name holds TEXT (a word starting with it, for one\n"
                          "                         or two letters), whatever the case, ё as е\n"
                          "  export TABLE FILE      write every product to FILE: a workbook when its name\n"
                          "                         ends in .xlsx, else CSV\n"
                          "  import FILE TABLE      add the products of a CSV file or a workbook (xlsx,\n"
                          "                         ods): all of them, or none\n"
                          "  receive FILE TABLE     book a delivery: each row an article or a name and a\n"
                          "                         quantity received (a price makes a new product);\n"
                          "                         all rows checked, then all booked, or none\n"
                          "  backup TABLE FILE      copy the table into a new file, also while programs\n"
                          "                         use it\n"
                          "  restore FILE TABLE     check a backup, then put it in place of the table,\n"
                          "                         unless a program has the table open\n"
                          "  copy TABLE TABLE       copy every product with its number into another table,\n"
                          "                         made when missing and otherwise empty: all, or none\n"
                          "  history TABLE          print the table's journal: who changed what, when\n"
                          "                         [--record N] [--since DATE] [--csv FILE]\n"
                          "  prune TABLE --before DATE\n"
                          "                         delete the journal's lines from before DATE\n"
                          "  grant TABLE ROLE RIGHT\n"
                          "                         give a server login or group RIGHT on TABLE, alone:\n"
                          "                         просмотр (view), количество (change quantities),\n"
                          "                         товары (goods and prices), администратор\n"
                          "  revoke TABLE ROLE      take every right on TABLE from ROLE\n"
                          "  rights TABLE           list the roles holding a right on TABLE\n"
                          "  report TABLE FILE      print the goods list to a PDF file, as the window\n"
                          "                         prints it [--order number|name|price]\n"
                          "                         [--names FROM TO | --prices FROM TO]\n"
                          "\n"
                          "TABLE is an alias name, a folder holding Sklad.DB, the path of a table file, or\n"
                          "a server address (postgresql://host:port/dbname). Server passwords go in\n"
                          "~/.pgpass or PGPASSWORD.\n"
                          "\n"
                          "Options:\n"
                          "  --semicolon   with export to CSV: ';' between fields and ',' before fractions;\n"
                          "                with import, receive: ';' between fields, whatever the header\n"
                          "                shows\n"
                          "  --bom         with export to CSV: begin with a UTF-8 byte-order mark\n"
                          "  --sheet NAME  with import or receive from a workbook: the sheet NAME, not\n"
                          "                the first\n"
                          "  --record N    with history: the lines of record N only\n"
                          "  --since DATE  with history: the lines from DATE (UTC, YYYY-MM-DD) on\n"
                          "  --csv FILE    with history: write the lines to a CSV file\n"
                          "  --force       with export, history --csv, backup and report: replace a file\n"
                          "                of that name\n"
                          "  --before DATE with prune: the lines older than DATE go\n"
                          "  --order BY    with report: the goods by number (the default), name or price\n"
                          "  --names FROM TO, --prices FROM TO\n"
                          "                with report: only the goods whose name or price lies between\n"
                          "                FROM and TO, both included (prices as your locale writes them)\n"
                          "  -h, --help    show this help and exit\n"
                          "  --version     show the version and exit\n"
                          "\n"
                          "Import takes numbers as export writes them, or as a spreadsheet shows them in\n"
                          "your locale (LC_NUMERIC, LC_MONETARY): \"1 234,50 ₽\" in ru_RU.UTF-8.\n";

// Moves the iterator further when an option takes values, so those are not seen as a command or
// operand. Options may stand anywhere: "--order name report goods out.pdf" gives the command
// "report", the operands "goods" and "out.pdf", and the value "name" for --order. An option given
// twice keeps the later values, as each assignment replaces the list. No words at all give an
// empty command and no error.
Arguments parseArguments(const std::vector<std::string>& words)
{
    Arguments arguments;
    for (auto word = words.begin(); word != words.end(); ++word) {
        if (isOneOf(*word, std::begin(kValuedOptions), std::end(kValuedOptions))) {
            // The option must not be the last word, since the step below reads the one after it.
            // That word is taken as the value even when it begins with '-'.
            if (std::next(word) == words.end()) {
                throw UsageError{"option " + *word + " takes a value", {}};
            }
            // Stays bound to the option's own word when ++word moves the iterator. With *word as
            // the key below, the value would become the key, because C++17 evaluates the right
            // side of an assignment first.
            const std::string& option = *word;
            arguments.options[option] = {*++word};
        } else if (isOneOf(*word, std::begin(kRangeOptions), std::end(kRangeOptions))) {
            // The distance to the end counts the option itself, so 3 stands for the option and two
            // values. For "--prices 10" at the end of the line it is 2, and the option is refused.
            if (words.end() - word < 3) {
                throw UsageError{"option " + *word + " takes two values", {}};
            }
            const std::string& option = *word;
            arguments.options[option] = {*(word + 1), *(word + 2)};
            // Moves to the second value; the loop's own ++word then goes past it.
            word += 2;
        } else if (word->size() > 1 && (*word)[0] == '-') {
            // A lone "-" does not get here and counts as a command or operand. A word such as "-5"
            // does, and is refused; it can be given only as an option's value, as in "--prices -5
            // 10".
            if (!isOneOf(*word, std::begin(kKnownOptions), std::end(kKnownOptions))) {
                throw UsageError{"unknown option " + *word, {}};
            }
            // Both spellings of help are stored under "--help", so callers need to ask for that
            // one only.
            arguments.options[*word == "-h" ? "--help" : *word] = {};
        } else if (arguments.command.empty()) {
            arguments.command = *word;
        } else {
            arguments.operands.push_back(*word);
        }
    }
    return arguments;
}

// Throws at the first mismatch, with the command's usage line. form.operandCounts must hold at
// least one count: with none the search fails, and countsText() has no last count to read.
void checkForm(const Arguments& arguments, const CommandForm& form)
{
    const std::string usage = "sklad-admin " + form.synopsis;
    const auto& counts = form.operandCounts;
    // The counts are exact numbers, not a range: {0, 2} accepts no operand or two, but not one.
    if (std::find(counts.begin(), counts.end(), arguments.operands.size()) == counts.end()) {
        throw UsageError{"'" + arguments.command + "' takes " + countsText(counts), usage};
    }
    // The map yields options in name order, so of several misplaced ones the first by name is
    // reported, not the first typed. --help and --version get no exception: they are refused too
    // unless form.options lists them.
    for (const auto& [option, given] : arguments.options) {
        if (std::find(form.options.begin(), form.options.end(), option) == form.options.end()) {
            throw UsageError{"'" + arguments.command + "' takes no option " + option, usage};
        }
    }
}
