/*
 * Plays dialogs without a window: a map of items built from a template takes the place of the
 * controls, and a queued script that of the user. DoModal opens the items, lets the owner
 * initialise, then runs the script, whose clicks change items and call back into the owner.
 * TvTestCtrl adapters read and write the same items, so the script sees what the program sets, and
 * the reverse. Templates and answers have to be in place before the dialog or box that uses them
 * is shown.
 */
#include "support/TvDialogBackendTest.h"

#include <string>

#include "support/TvDialogRules.h"

namespace {

using Kind = TvDialogBackendTest::Kind;

// The adapter of one test control (a radio group's adapter covers all its buttons).
class TvTestCtrl final : public ITvDlgCtrl {
public:
    TvTestCtrl(TvDlgImplTest& dialog, std::int32_t id) : m_dialog(dialog), m_id(id) {}

    std::int32_t GetID() const override { return m_id; }
    // The item's address serves as the handle. Map nodes do not move, so it holds until Open
    // rebuilds the items.
    void* GetHandle() const override { return &Item(); }
    void Enable(bool on) override {
        ForGroup([&](auto& item) { item.enabled = on; });
    }
    bool IsEnabled() const override { return Item().enabled; }
    void Show(bool on) override {
        ForGroup([&](auto& item) { item.visible = on; });
    }
    bool IsVisible() const override { return Item().visible; }

    // Only a check box notifies the owner, and only when its state flips: 5 on an unticked box
    // stores 1 and notifies, a second 5 does nothing. A handler that sets the same state again
    // therefore does not loop.
    TvStatus SetValue(std::int32_t value) override {
        auto& item = Item();
        switch (item.kind) {
        case Kind::kCheckBox:
            if ((value != 0) != (item.value != 0)) {
                item.value = value != 0;
                m_dialog.Notify(m_id);
            }
            return kTvOK;
        case Kind::kRadioGroup:
            return SetRadio(value);
        case Kind::kEdit:
            item.text = TvStringEx(std::to_string(value).c_str());
            return kTvOK;
        default:
            return kTvDlgErrNotSupported;
        }
    }

    // -1 can also be a number typed into an edit field, so GetLastStatus tells a real -1 (kTvOK)
    // from a failed read.
    std::int32_t GetValue() override {
        m_status = kTvOK;
        const auto& item = Item();
        if (item.kind == Kind::kCheckBox)
            return item.value;
        if (item.kind == Kind::kRadioGroup) {
            std::int32_t index = 0;
            // The map is sorted by id, so counting the group's items in map order gives the
            // button's index.
            for (auto& [id, button] : m_dialog.Items()) {
                if (button.group != m_id)
                    continue;
                if (button.value != 0)
                    return index;
                ++index;
            }
        }
        if (item.kind == Kind::kEdit) {
            try {
                std::size_t used = 0;
                // stoi stops at the first character that is not part of the number: "12x" gives 12
                // with used at 2 of 3 bytes, which counts as unreadable. Empty text and numbers
                // too large for an int throw and end up at the same status.
                const int value = std::stoi(std::string(item.text.View()), &used);
                if (used == item.text.GetByteLength())
                    return value;
            } catch (...) {
            }
        }
        m_status = kTvDlgErrCannotRead;
        return -1;
    }

    TvStatus SetText(const TvStringEx& text) override {
        Item().text = text;
        return kTvOK;
    }
    TvStatus GetText(char* buffer, std::uint32_t& size) override {
        return TvDlgCopyText(Item().text, buffer, size);
    }
    std::intptr_t Command(std::int32_t, std::intptr_t, std::intptr_t, std::intptr_t, std::intptr_t,
                          std::intptr_t, std::intptr_t) override {
        m_status = kTvDlgErrNotSupported;
        return -1;
    }
    TvStatus GetLastStatus() const override { return m_status; }

private:
    // at() throws for an id without an item, where operator[] would quietly add an empty one.
    TvDlgImplTest::Item& Item() const { return m_dialog.Items().at(m_id); }

    // A control that is not a radio button has its own id as its group, so this reaches just that
    // one item.
    template <class F> void ForGroup(F&& apply) {
        for (auto& [id, item] : m_dialog.Items()) {
            if (item.group == m_id)
                apply(item);
        }
    }

    // The range is checked before anything changes, so a bad index keeps the old selection. With
    // three buttons, index 2 clears the first two and sets the third; 3 is refused. Unlike
    // ClickRadio, this does not notify the owner.
    TvStatus SetRadio(std::int32_t index) {
        std::int32_t count = 0;
        ForGroup([&](auto&) { ++count; });
        if (index < 0 || index >= count)
            return kTvDlgErrCannotSet;
        std::int32_t i = 0;
        ForGroup([&](auto& item) { item.value = i++ == index; });
        return kTvOK;
    }

    TvDlgImplTest& m_dialog;
    std::int32_t m_id;
    TvStatus m_status = kTvOK;
};

} // namespace

TvDialogBackendTest::TvDialogBackendTest() = default;
TvDialogBackendTest::~TvDialogBackendTest() = default;

// Open looks the template up, so a definition added after CreateDialog but before the dialog opens
// still counts, and a second one for the same id replaces the first.
void TvDialogBackendTest::DefineTemplate(std::int32_t templateId, std::vector<Control> controls) {
    m_templates[templateId] = std::move(controls);
}

std::unique_ptr<TvDlgImpl> TvDialogBackendTest::CreateDialog(TvDialog& owner, TvDlgModule,
                                                             std::int32_t templateId,
                                                             TvWindowHandle parent) {
    m_parents.push_back(parent);
    return std::make_unique<TvDlgImplTest>(*this, owner, templateId, parent);
}

std::int32_t TvDialogBackendTest::ShowMessageBox(TvMessageBoxRequest& request) {
    std::int32_t result = TvMessageBoxDefaultResult(request.buttons, request.defaultResult);
    if (!m_messageAnswers.empty()) {
        // Copied, because pop_front destroys the queued element.
        const MessageAnswer answer = m_messageAnswers.front();
        m_messageAnswers.pop_front();
        result = answer.result;
        if (request.withCheckBox && answer.checked)
            request.checked = *answer.checked;
    }
    // Recorded after the answer is applied, so the stored request shows the check box as the user
    // left it.
    m_messages.push_back(request);
    return result;
}

bool TvDialogBackendTest::ShowFileDialog(TvFileDialogRequest& request) {
    // Stays empty both when nothing is queued and when the queued answer is a cancel; either way
    // the request is recorded and its result fields keep what the caller passed.
    std::optional<TvStringEx> answer;
    if (!m_fileAnswers.empty()) {
        answer = m_fileAnswers.front();
        m_fileAnswers.pop_front();
    }
    if (answer) {
        request.chosenPath = *answer;
        request.currentFolder = TvParentFolder(*answer);
    }
    m_fileDialogs.push_back(request);
    return answer.has_value();
}

TvDialogBackendTest::Script TvDialogBackendTest::NextScript() {
    if (m_scripts.empty())
        return [](TvDlgImplTest& dialog) { dialog.CloseBox(); };
    // The script leaves the queue before it runs, so a dialog opened from inside it takes the next
    // script and not the same one again.
    Script script = std::move(m_scripts.front());
    m_scripts.pop_front();
    return script;
}

TvDlgImplTest::TvDlgImplTest(TvDialogBackendTest& backend, TvDialog& owner, std::int32_t templateId,
                             TvWindowHandle)
    : m_backend(backend), m_owner(owner), m_templateId(templateId) {}

TvDlgImplTest::~TvDlgImplTest() = default;

bool TvDlgImplTest::Open() {
    auto found = m_backend.m_templates.find(m_templateId);
    if (found == m_backend.m_templates.end())
        return false;
    // Items are rebuilt at opening and not cleared at closing, so a test can still read what a
    // closed dialog showed.
    m_items.clear();
    for (const auto& control : found->second) {
        const std::int32_t buttons = control.kind == Kind::kRadioGroup ? control.buttons : 1;
        // A radio group with id 10 and 3 buttons becomes items 10, 11 and 12, all with group 10
        // and the first selected. Other controls in the template must not use those ids.
        for (std::int32_t i = 0; i < buttons; ++i) {
            Item item;
            item.kind = control.kind;
            item.group = control.id;
            item.value = i == 0 ? 1 : 0;
            m_items[control.id + i] = item;
        }
        // The loop gives its first item the value 1, which is right only for a radio group; other
        // controls start at 0.
        if (control.kind != Kind::kRadioGroup)
            m_items[control.id].value = 0;
    }
    m_open = true;
    m_visible = true;
    return true;
}

void TvDlgImplTest::Close() {
    if (!m_open)
        return;
    // Cleared before OnDestroy, so an End called from there stops at the check above and OnDestroy
    // runs once per opening.
    m_open = false;
    m_owner.OnDestroy();
}

TvStatus TvDlgImplTest::DoModal(bool centre) {
    if (m_open)
        return kTvDlgErrAlreadyOpen;
    // The same object can run again, so the result of an earlier run must not remain.
    m_result = kTvDlgResultCancel;
    // Noted before Open, so a run with an undefined template is listed too.
    m_backend.m_dialogsRun.push_back(m_templateId);
    if (!Open())
        return kTvDlgErrCreate;
    if (!m_owner.OnInitDialog()) {
        End(kTvDlgResultRefused);
        return m_result;
    }
    m_centred = centre;
    auto script = m_backend.NextScript();
    script(*this);
    // When the script has ended the dialog, m_open is already false and the result given to End
    // stands.
    if (m_open)
        End(kTvDlgResultCancel); // a script that leaves it open: the window goes
    return m_result;
}

// Takes no script from the queue: the dialog stays open after the call, and the test acts on it
// directly.
TvStatus TvDlgImplTest::Create() {
    if (m_open)
        return kTvDlgErrAlreadyOpen;
    m_backend.m_dialogsRun.push_back(m_templateId);
    if (!Open())
        return kTvDlgErrCreate;
    if (!m_owner.OnInitDialog())
        End(kTvDlgResultRefused);
    return kTvOK;
}

void TvDlgImplTest::End(TvStatus result) {
    // Stored even when the dialog is already closed, so of two End calls in one run the later
    // result counts.
    m_result = result;
    Close();
}

TvStatus TvDlgImplTest::SetTitle(const TvStringEx& title) {
    if (!m_open)
        return kTvDlgErrTitle;
    m_title = title;
    return kTvOK;
}

void TvDlgImplTest::BindControls(TvDlgControlMap& registry) {
    for (auto& [id, item] : m_items) {
        if (item.group != id || registry.Lookup(id) != nullptr)
            continue; // later radio buttons have no adapter of their own
        // The adapter keeps a reference to this dialog and must not be used after the dialog is
        // gone.
        registry[id] = new TvTestCtrl(*this, id);
    }
}

// Delivered at once: the owner's handler has finished when Post returns, and its result is
// dropped.
void TvDlgImplTest::Post(std::uintptr_t a, std::intptr_t b) {
    std::intptr_t result = 0;
    m_owner.OnMessage(TvDialog::kMsgPosted, a, b, result);
}

TvStatus TvDlgImplTest::SetItemText(std::int32_t id, const TvStringEx& text) {
    auto found = m_items.find(id);
    if (found == m_items.end())
        return kTvDlgErrNoWindow;
    found->second.text = text;
    return kTvOK;
}

void TvDlgImplTest::Notify(std::int32_t id) {
    m_owner.OnControlChanged(id);
}

void TvDlgImplTest::Click(std::int32_t id) {
    auto found = m_items.find(id);
    // An id without an item counts as a push button, so a template need not list OK or Cancel for
    // Return, Escape and the close box to work. It also means found is valid wherever pushButton
    // is false.
    const bool pushButton = found == m_items.end() || found->second.kind == Kind::kButton;
    if (!m_open)
        return;
    if (!pushButton) {
        Item& item = found->second;
        if (item.kind == Kind::kCheckBox) {
            item.value = !item.value;
            Notify(id);
        } else if (item.kind == Kind::kRadioGroup) {
            // Id 12 in group 10 is button index 2.
            ClickRadio(item.group, id - item.group);
        }
        return;
    }
    m_owner.RoutePushButton(id);
}

void TvDlgImplTest::ClickRadio(std::int32_t groupId, std::int32_t index) {
    for (auto& [id, item] : m_items) {
        if (item.group == groupId && item.kind == Kind::kRadioGroup)
            item.value = id == groupId + index;
    }
    // The owner hears the group's id, whichever button was clicked, since only the first button
    // has an adapter.
    Notify(groupId);
}

// Radio buttons answer one by one, 1 for the selected and 0 for the others, not the index GetValue
// gives; -1 means no such item.
std::int32_t TvDlgImplTest::GetShownValue(std::int32_t id) const {
    auto found = m_items.find(id);
    return found == m_items.end() ? -1 : found->second.value;
}

TvStringEx TvDlgImplTest::GetShownText(std::int32_t id) const {
    auto found = m_items.find(id);
    return found == m_items.end() ? TvStringEx() : found->second.text;
}
