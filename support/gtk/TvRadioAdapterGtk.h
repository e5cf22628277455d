#pragma once
// A whole radio group, found by its first button: the value is the index of the selected button
// in the group's order (the order of the template). Setting it selects silently, as the dialog's
// own code does; Show and Enable act on every button.
#include <vector>

#include "support/gtk/TvCtrlAdapterGtk.h"

class TvRadioAdapterGtk : public TvCtrlAdapterGtk {
public:
    TvRadioAdapterGtk(TvDlgImplGtk& dialog, GtkWidget* firstButton, std::int32_t id);
    ~TvRadioAdapterGtk() override;

    // The buttons of a group in template order (GTK keeps them newest first).
    static std::vector<GtkRadioButton*> GroupInOrder(GtkRadioButton* member);
    // True for the button every other button of its group joined.
    static bool IsFirstOfGroup(GtkRadioButton* button);

    void Enable(bool on) override;
    void Show(bool on) override;
    [[nodiscard]] TvStatus SetValue(std::int32_t value) override;
    std::int32_t GetValue() override;

private:
    std::vector<GtkRadioButton*> Buttons() const;
};
