#pragma once
// QSTUtilityGUI: the whole content of the main window. A picture of the controller whose switches
// and pedals are buttons of a radio group, and below it the table of control rows; the picture
// and the table select the same control. A notice at the bottom edge says when no controller is
// connected. Built once for the model of the connected controller (or the one the settings
// chose); a controller attached later gets a new view.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/IQSTUtilityEditorView.h"
#include "device/ControllerModel.h"
#include "xg/XGFontDesc.h"
#include "xg/XGPanelWidget.h"

class DeviceStringWidget;
class IQSTUtilityEditorHost;
class QSTUtilityButtonRow;
class QSTUtilityControlTable;
class QSTUtilityMonitorPane;
class XGRadioWidget;

class QSTUtilityGUI : public XGPanelWidget, public IQSTUtilityEditorView {
public:
    static constexpr std::uint32_t kID = XGFourCC("MAIN");
    static constexpr std::uint32_t kPictureID = XGFourCC("DEVm");

    // The picture's buttons for one model: image and top-left in the radio group, in the order of
    // the model's control list.
    struct Button {
        std::uint32_t image;
        XGPoint topLeft;
    };

    // Builds the view for the model of app's device connection (the Dravik when it has none) and
    // makes app the receiver of its notifications. app must outlive the view.
    explicit QSTUtilityGUI(IQSTUtilityEditorHost* app);
    ~QSTUtilityGUI() override;

    // ---- IQSTUtilityEditorView ----
    void RefreshRow(const ControlRecord& record) override;
    // Removal shows the no-device notice; a change of the connection shows it exactly when no
    // controller is connected (saying that one is looked for, while it is).
    // A message from the controller selects the control that sends it (the first row in display
    // order) and shows its button pressed for a moment, unless the user is editing.
    void OnAppEvent(const TvAppEvent& event) override;
    std::optional<std::uint8_t> GetSelectedControl() const override;
    std::vector<std::uint8_t> GetControls() const override;
    // The native edit box is open.
    bool IsEditingText() const override;
    // The pane below the table; the view grows by its height while it shows, and the window
    // with it.
    void ShowMIDIMonitor(bool shown) override;
    // Ends the pressed look of a button shown by the controller.
    void OnTick(std::uint32_t elapsedMs) override;
    // A patch file dragged over the view is taken as a copy: only the first file of the drag
    // counts, and only when its first four bytes are the patch magic, read within the deadline
    // (a file that does not answer in time is not taken).
    std::uint8_t OnDragOver(bool entered, const XGPoint& point, std::uint8_t modifiers,
                            XGDragData* dragData, std::uint32_t operationState,
                            std::uint8_t allowedOperations) override;
    void OnDragLeave(XGDragData* dragData, std::uint32_t operationState) override;
    static constexpr std::uint32_t kPatchCheckDeadlineMs = 300;
    // Posts the open-file event for the dropped patch; the shell asks about unsaved changes
    // before it loads.
    bool OnDrop(const XGPoint& point, std::uint8_t modifiers, XGDragData* dragData,
                std::uint32_t operationState) override;
    // The path of the drag's first file item when that file is a patch, else null.
    const char* DroppedPatch(XGDragData* dragData);

    ControllerModel GetModel() const { return m_model; }
    QSTUtilityControlTable* GetTable() const { return m_table; }
    XGRadioWidget* GetPicture() const { return m_picture; }
    DeviceStringWidget* GetNotice() const { return m_notice; }
    // Null when the shell keeps no monitor.
    QSTUtilityMonitorPane* GetMonitorPane() const { return m_monitorPane; }
    QSTUtilityButtonRow* FindRowByControl(std::uint8_t control) const;
    // The user is in the middle of an edit: digits wait for their commit, a number field is
    // being dragged, a pop-up menu is open or the native edit box is.
    bool IsUserEditing() const;
    // How long a button shows that its control was used on the controller.
    static constexpr std::uint32_t kPressShownMs = 150;

    static std::span<const Button> ButtonsOfModel(ControllerModel model);
    // Every picture the view of the model shows, for decoding them ahead of the view.
    static std::vector<std::uint32_t> PicturesOfModel(ControllerModel model);
    // The fonts and pixel sizes the view draws its texts with, and characters most of them
    // show, for loading them ahead of the view.
    static std::vector<std::pair<XGFontDesc, std::int32_t>> FontsOfView();
    static const char* const kFontSample;

private:
    void AddPanels();
    void AddPicture();
    void AddPictureAreas();
    void AddNotice();
    void AddMonitorPane();
    bool IsDevicePresent() const;
    void ShowNotice();
    void FollowController(const TvAppEvent& event);
    void ShowButtonPressed(std::int32_t index);
    void EndButtonPressed();

    QSTUtilityControlTable* m_table = nullptr; // owned as a child
    DeviceStringWidget* m_notice = nullptr;    // owned as a child
    IQSTUtilityEditorHost* m_app;
    XGRadioWidget* m_picture = nullptr;             // owned as a child
    QSTUtilityMonitorPane* m_monitorPane = nullptr; // owned as a child
    std::int32_t m_heightWithoutPane = 0;
    ControllerModel m_model;
    std::int32_t m_shownPressed = -1;    // the button shown pressed, if any
    std::uint32_t m_pressShownSince = 0; // tick time of the first tick after showing it
    // The file of the drag under way, once looked at, and whether it is a patch.
    std::optional<std::string> m_checkedPath;
    bool m_checkedIsPatch = false;
};
