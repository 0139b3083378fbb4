#include "tabledef.h"

namespace engine {

std::string IndexDef::fieldList() const
{
    std::string list;
    for (const std::string& field : fields) {
        if (!list.empty()) {
            list += ';';
        }
        list += field;
    }
    return list;
}

const char* columnTypeName(ColumnType type)
{
    switch (type) {
    case ColumnType::AutoInc:
        return "AutoInc";
    case ColumnType::String:
        return "String";
    case ColumnType::Float:
        return "Float";
    case ColumnType::Currency:
        return "Currency";
    }
    return "Unknown";
}

}  // namespace engine
