#include "app/QSTUtilityDocumentMessageText.h"

#include <string>

#include "app/QSTUtilityFileMessages.h"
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
    // The document found the cause with the path in hand (a folder, a loop of links); the
    // status alone cannot tell those apart.
    const TvStringEx cause = message.cause.IsEmpty()
                                 ? QSTUtilityFileFailureCause(message.status, TvStringEx())
                                 : message.cause;
    if (!cause.IsEmpty())
        text.Append(" ").Append(cause);
    return text;
}
