/*
 * Pairs each function of an Actions with a fixed name, so that entries at the same place in two
 * sides' lists are the same action.
 */
#include "actions.h"

namespace bench {

// The result holds copied function pointers and string literals, so it may outlive `side`; a null
// member is passed on unchecked.
std::vector<ActionBench> namedActions(const Actions& side)
{
    // Members are picked by name, so rows can move without mismatching, unlike the positional list
    // in datasetActions(). A member added to Actions without a row here still compiles but is
    // absent from the result.
    return {
        {"open, first rows", side.open},
        {"first", side.first},
        {"last", side.last},
        {"next", side.next},
        {"prior", side.prior},
        {"page down", side.pageDown},
        {"page up", side.pageUp},
        {"page down by name", side.pageDownByName},
        {"page down by price", side.pageDownByPrice},
        {"thumb drag", side.thumbDrag},
        {"refresh tick", side.refreshTick},
        {"find article", side.findArticle},
        {"find name", side.findName},
        {"find part of name", side.findPart},
        {"find part by price", side.findPartByPrice},
        {"find two letters", side.findTwoLetters},
        {"find word start", side.findWordStart},
        {"find word start by price", side.findWordStartByPrice},
        {"re-order", side.reorder},
        {"range of names", side.rangeNames},
        {"range of prices", side.rangePrices},
        {"cancel range", side.cancelRange},
        {"new record", side.newRecord},
        {"post insert", side.postInsert},
        {"post edit", side.postEdit},
        {"receipt", side.receipt},
        {"delete", side.deleteRecord},
        {"record history", side.history},
    };
}

}  // namespace bench
