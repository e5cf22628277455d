#pragma once
// What the patch reader and writer show: their error boxes, the rows of loaded records, the
// window title and the recent-files list. The GUI implements it; tools and tests have their own.
#include <cstdint>

#include "device/ControlRecord.h"
#include "support/TvStringEx.h"

class IQSTUtilityPatchView {
public:
    virtual ~IQSTUtilityPatchView() = default;

    // An error box (error icon, OK) titled "Tavrin QST Control" with the localized text of
    // (group, entry), or defaultText when the tables have none.
    virtual void ShowPatchError(std::uint32_t group, std::uint32_t entry,
                                const char* defaultText) = 0;
    // Refreshes the row of record.control from the record; no row, nothing happens.
    virtual void RefreshRow(const ControlRecord& record) = 0;
    virtual void UpdateTitle(bool modifiedMark) = 0;
    // Puts path first in the recent-files list, moving it there when it is already listed.
    virtual void AddRecentPatch(const TvStringEx& path) = 0;
};
