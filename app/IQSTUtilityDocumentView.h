#pragma once
// What the patch document shows: its messages, the rows of loaded records and the window
// title. The GUI implements it; tools and tests have their own.
#include <cstdint>
#include <vector>

#include "device/ControlRecord.h"
#include "support/TvStatus.h"
#include "support/TvStringEx.h"

// One message box (error icon, OK) titled "Tavrin QST Control".
struct QSTUtilityDocumentMessage {
    // The localized text of (group, entry), or defaultText when the tables have none.
    std::uint32_t group = 0;
    std::uint32_t entry = 0;
    const char* defaultText = "";
    // What failed (a file status names the cause of a failed save, for instance).
    TvStatus status = kTvOK;
    // The controls the text is about, in slot order: their names follow the text, one list.
    std::vector<std::uint8_t> controls;
    // Why a file could not be read or written, when the system said (a localized sentence such
    // as "The disk is full."): shown after the text and the controls. Empty otherwise.
    TvStringEx cause;
};

class IQSTUtilityDocumentView {
public:
    virtual ~IQSTUtilityDocumentView() = default;

    virtual void ShowDocumentMessage(const QSTUtilityDocumentMessage& message) = 0;
    // Shows problem and asks question ('DIAL'/questionEntry, or questionText) with Yes and No,
    // No being the answer of Return and Escape: true for Yes. Without a way to ask: false.
    virtual bool AskToGoOn(const QSTUtilityDocumentMessage& problem, std::uint32_t questionEntry,
                           const char* questionText) {
        (void)problem;
        (void)questionEntry;
        (void)questionText;
        return false;
    }
    // Refreshes the row of record.control from the record; no row, nothing happens.
    virtual void RefreshRow(const ControlRecord& record) = 0;
    // The main window's title, as QSTUtilityPatchDocument::Title made it.
    virtual void ShowTitle(const TvStringEx& title) = 0;
    // While a load waits for the controller the rows take no edits (they would be torn between
    // the patch and the controller's answer).
    virtual void SetEditingEnabled(bool enabled) { (void)enabled; }
};
