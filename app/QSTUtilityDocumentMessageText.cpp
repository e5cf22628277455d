#include "app/QSTUtilityDocumentMessageText.h"

#include <string>

#include "device/ControllerModel.h"
#include "support/TvStringManager.h"

namespace {

// "Bank Up, Tap": every control number has its name in the Dravik's table.
TvStringEx ControlNames(const std::vector<std::uint8_t>& controls) {
    TvStringEx names;
    for (std::uint8_t control : controls) {
        for (const ControlDescriptor& d : ControlsOfModel(kModelDravik)) {
            if (d.control != control)
                continue;
            if (!names.IsEmpty())
                names.Append(", ");
            names.Append(TvGetString(d.group, d.id, std::string(d.defaultName).c_str()));
        }
    }
    return names;
}

} // namespace

TvStringEx QSTUtilityDocumentMessageText(const QSTUtilityDocumentMessage& message) {
    TvStringEx text = TvGetString(message.group, message.entry, message.defaultText);
    const TvStringEx names = ControlNames(message.controls);
    if (!names.IsEmpty())
        text.Append(" ").Append(names);
    // Only the cause the document found with the path in hand: the status alone cannot tell a
    // missing file from a missing folder, nor a folder from a loop of links.
    if (!message.cause.IsEmpty())
        text.Append(" ").Append(message.cause);
    return text;
}
