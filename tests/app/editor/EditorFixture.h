#pragma once
// The editor view in the test port with a real application shell and fakes for the controller
// link (its presence, model and writes) and what the document shows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditorScreen.h"
#include "app/QSTUtilityAppShell.h"
#include "app/editor/QSTUtilityButtonRow.h"
#include "app/editor/QSTUtilityControlTable.h"
#include "app/editor/QSTUtilityGUI.h"
#include "app/support/FakeProgramWindow.h"
#include "device/IQSTUtilityControllerLink.h"
#include "xg/XGImageDB.h"
#include "xg/XGRadioButtonWidget.h"
#include "xg/XGRadioWidget.h"
#include "xg/XGRootWidget.h"

// The controller as the shell and the document see it: present or not, of a model; records
// every write and answers each with `answer` in the caller's call.
class FakeConnection : public IQSTUtilityControllerLink {
public:
    State GetState() const override {
        State state;
        state.present = present;
        state.model = model;
        return state;
    }
    std::uint8_t GetModel() const override { return model; }
    void SetModel(std::uint8_t m) override { model = m; }
    Progress GetProgress() const override { return {}; }
    bool IsBusy() const override { return false; }
    void Find(const Search&, Done done) override { done(present ? kTvOK : kTvErrFailed); }
    void Disconnect(Done done = {}) override {
        present = false;
        if (done)
            done(kTvOK);
    }
    void Suspend(Done done = {}) override { Disconnect(std::move(done)); }
    void Resume(std::uint32_t, Done done) override { done(kTvOK); }
    void DeliverResults() override {}
    bool GetSelectedDevice(_TvMIDI_DEVICE& record) const override {
        record.identity = model == kModelPellor ? kIdentityPellor : kIdentityDravik;
        return present;
    }
    void WriteControl(const ControlRecord& record, Done done) override {
        sent.push_back(record);
        done(answer);
    }
    void WriteAllControls(const ControllerSettings&, Done done) override { done(kTvOK); }

    bool present = true;
    std::uint8_t model = kModelDravik;
    std::vector<ControlRecord> sent;
    TvStatus answer = kTvOK;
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
        shell.SetControllerLink(&connection);
        shell.SetMainWindow(&window);
        shell.Document().SetDevice(&connection);
        shell.Document().SetView(&window);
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
        shell.Document().OnSettingsReceived();
        view->RefreshRow(record);
    }

    FakeConnection connection;
    // The same fake, as the document's device: its writes.
    FakeConnection& device = connection;
    // The main window, which is also what the document shows its messages, titles and rows in.
    FakeProgramWindow window;
    QSTUtilityAppShell shell;
    XGWindowPortTest port{760, 560};
    XGRootWidget* root = nullptr;
    QSTUtilityGUI* view = nullptr;
};
