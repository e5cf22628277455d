#pragma once
// The editor view in the test port with a real application shell and fakes for the device
// connection, the controller's writes and what the document shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditorScreen.h"
#include "app/IQSTUtilityDocumentView.h"
#include "app/IQSTUtilityEditorView.h"
#include "app/IQSTUtilityMainWindow.h"
#include "app/QSTUtilityAppShell.h"
#include "app/editor/QSTUtilityButtonRow.h"
#include "app/editor/QSTUtilityControlTable.h"
#include "app/editor/QSTUtilityGUI.h"
#include "device/IQSTUtilityDeviceConnection.h"
#include "device/IQSTUtilityDocumentDevice.h"
#include "xg/XGImageDB.h"
#include "xg/XGRadioButtonWidget.h"
#include "xg/XGRadioWidget.h"
#include "xg/XGRootWidget.h"

class FakeConnection : public IQSTUtilityDeviceConnection {
public:
    TvStatus Init(IQSTUtilityConnectionListener*) override { return kTvOK; }
    TvStatus Connect(const TvStringEx&, const TvStringEx&) override { return kTvOK; }
    TvStatus ScanPorts() override { return kTvOK; }
    void Disconnect() override { present = false; }
    bool IsDevicePresent() const override { return present; }
    std::uint8_t GetModel() const override { return model; }
    TvStatus RequestSettings() override { return kTvOK; }
    TvStringEx GetInPortName() const override { return {}; }
    TvStringEx GetOutPortName() const override { return {}; }
    void ReleaseMIDISystem() override {}

    bool present = true;
    std::uint8_t model = kModelDravik;
};

// Records every write; answers each with `answer`.
class FakeDevice : public IQSTUtilityDocumentDevice {
public:
    bool GetSelectedDevice(_TvMIDI_DEVICE&) const override { return false; }
    TvStatus SendControl(const ControlRecord& record) override {
        sent.push_back(record);
        return answer;
    }
    TvStatus SendAllControls(const ControllerSettings&) override { return kTvOK; }

    std::vector<ControlRecord> sent;
    TvStatus answer = kTvOK;
};

class FakeDocumentView : public IQSTUtilityDocumentView {
public:
    void ShowDocumentMessage(const QSTUtilityDocumentMessage& message) override {
        messages.push_back(message.entry);
    }
    void RefreshRow(const ControlRecord&) override {}
    void ShowTitle(const TvStringEx& title) override { titles.emplace_back(title.CStr()); }

    std::vector<std::uint32_t> messages;
    std::vector<std::string> titles;
};

class FakeWindow : public IQSTUtilityMainWindow {
public:
    bool Exists() const override { return true; }
    IQSTUtilityEditorView* GetEditorView() override { return view; }
    void RebuildEditorView() override {}
    Answer ShowMessage(std::uint32_t, std::uint32_t, const char*, Icon, Buttons) override {
        return Answer::kOk;
    }
    void RequestClose() override {}

    IQSTUtilityEditorView* view = nullptr;
};

// The pictures as the program stages them; without them the view still builds, with pictures
// of one pixel.
inline void LoadStagedPictures() {
    static bool loaded = false;
    if (!loaded)
        loaded = XGImageDB::Get().Load(QST_BINARY_DIR "/share/Tavrin/QST/res/App.imb") == kTvOK;
}

class EditorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadStagedPictures(); }
    static void TearDownTestSuite() { XGImageDB::ReleaseInstance(); }

    void SetUp() override {
        shell.SetDeviceConnection(&connection);
        shell.SetMainWindow(&window);
        shell.Document().SetDevice(&device);
        shell.Document().SetView(&documentView);
        port.ShowRoot();
        root = port.GetRootWidget();
    }
    void TearDown() override { DropView(); }

    QSTUtilityGUI* MakeView() {
        DropView();
        view = new QSTUtilityGUI(&shell);
        root->AddChild(view, true);
        window.view = view;
        return view;
    }
    void DropView() {
        if (view == nullptr)
            return;
        root->RemoveChild(view, false);
        delete view;
        view = nullptr;
        window.view = nullptr;
    }

    QSTUtilityControlTable* Table() const { return view->GetTable(); }
    QSTUtilityButtonRow* RowAt(std::int32_t index) const { return Table()->GetRow(index); }
    static XGPoint Centre(const XGWidget* widget) {
        const XGRect r = widget->GetScreenFrame();
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    XGPoint ButtonCentre(std::int32_t index) const {
        return Centre(view->GetPicture()->GetButton(index));
    }
    // Stores the record as the model would hold it and shows it, as a dump does.
    void Hold(const ControlRecord& record) {
        shell.Settings().Store(record);
        view->RefreshRow(record);
    }

    FakeConnection connection;
    FakeDevice device;
    FakeDocumentView documentView;
    FakeWindow window;
    QSTUtilityAppShell shell;
    XGWindowPortTest port{760, 560};
    XGRootWidget* root = nullptr;
    QSTUtilityGUI* view = nullptr;
};
