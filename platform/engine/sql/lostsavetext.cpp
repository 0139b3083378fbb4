/*
 * Puts together the message for a stopped write: an outcome phrase picked by the doubt and the
 * undo flag, then the retry condition.
 */
#include "lostsavetext.h"

namespace engine::sql {

namespace {

const char* outcomeOf(SaveDoubt doubt, bool undo)
{
    switch (doubt) {
    case SaveDoubt::None:
        return undo ? "nothing was undone" : "nothing was saved";
    case SaveDoubt::ThisSave:
        return undo ? "the change may have been undone" : "the change may have been saved";
    case SaveDoubt::EarlierSave:
        return undo ? "the earlier attempt may have undone the change"
                    : "the earlier attempt may have saved the change";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "";
}

}  // namespace

std::string lostSaveText(const std::string& failed, SaveDoubt doubt, bool undo, const std::string& retryWhen)
{
    std::string text =
        failed + ": " + outcomeOf(doubt, undo) + ". " + (undo ? "Undo again " : "Save again ") + retryWhen;
    // With None there is nothing to look for, so the text ends at the retry condition.
    if (doubt != SaveDoubt::None) {
        text += undo ? ", or refresh to see what the table holds" : ", or cancel to see what the table holds";
    }
    return text;
}

}  // namespace engine::sql
