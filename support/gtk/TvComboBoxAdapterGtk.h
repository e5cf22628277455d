#pragma once
// A drop-down list (GtkComboBoxText) whose items each carry a data value. The value is the
// selected index (-1: none); setting a new index selects it and the dialog hears of the change.
// Commands, texts passed as `const char*` in the arguments:
//   1 insert (index, negative appends; text; data) -> the new item's index
//   2 delete (index; negative clears the list) -> the number of items left
//   3 read (index; char* buffer; std::uint32_t* size, as GetText; std::intptr_t* data) -> 0
//   4 replace (index; text; data) -> 0
//   5 set data (index; data) -> 0
//   6 count -> the number of items
//   7 find (text, or null to look for the data; data) -> the first matching index, or -1
// A bad index answers -1 with kTvDlgErrOperationFailed.
#include "support/gtk/TvCtrlAdapterGtk.h"

class TvComboBoxAdapterGtk : public TvCtrlAdapterGtk {
public:
    enum : std::int32_t {
        kCmdInsert = 1,
        kCmdDelete,
        kCmdRead,
        kCmdReplace,
        kCmdSetData,
        kCmdCount,
        kCmdFind,
    };

    using TvCtrlAdapterGtk::TvCtrlAdapterGtk;

    [[nodiscard]] TvStatus SetValue(std::int32_t value) override;
    std::int32_t GetValue() override;
    std::intptr_t Command(std::int32_t operation, std::intptr_t a1, std::intptr_t a2,
                          std::intptr_t a3, std::intptr_t a4, std::intptr_t a5,
                          std::intptr_t a6) override;

private:
    GtkListStore* Store() const;
    std::int32_t Count() const;
    bool Item(std::intptr_t index, GtkTreeIter& iter) const;
    std::intptr_t Insert(std::intptr_t index, const char* text, std::intptr_t data);
    std::intptr_t Delete(std::intptr_t index);
    std::intptr_t Read(std::intptr_t index, char* buffer, std::uint32_t* size, std::intptr_t* data);
    std::intptr_t Replace(std::intptr_t index, const char* text, std::intptr_t data);
    std::intptr_t SetData(std::intptr_t index, std::intptr_t data);
    std::intptr_t Find(const char* text, std::intptr_t data);
};
