#pragma once
// The undo and redo steps of the document: an accepted edit is one step (one control), a change
// made to many controls at once is one step (those controls), a loaded patch is one step (every
// control, and the patch path). It also remembers at which step the
// document had no unsaved edits (start-up, the last save or load), so that undoing back to it
// leaves nothing to ask about. User-interface thread only.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "device/ControlRecord.h"
#include "support/TvStringEx.h"

class QSTUtilityEditHistory {
public:
    // Enough for an evening's work; the oldest steps go first.
    static constexpr std::size_t kMaxSteps = 500;

    struct Step {
        enum class Kind { kEdit, kEdits, kLoad };
        Kind kind = Kind::kEdit;
        // kEdit: the control's record before and after.
        ControlRecord recordBefore;
        ControlRecord recordAfter;
        // kEdits: the records of the controls it changed, before and after, in the same order.
        std::vector<ControlRecord> recordsBefore;
        std::vector<ControlRecord> recordsAfter;
        // kLoad: all settings before and after, and the document's path before and after.
        ControllerSettings settingsBefore;
        ControllerSettings settingsAfter;
        TvStringEx pathBefore;
        TvStringEx pathAfter;
    };

    static Step Edit(const ControlRecord& before, const ControlRecord& after);
    static Step Edits(std::vector<ControlRecord> before, std::vector<ControlRecord> after);
    static Step Load(const ControllerSettings& before, const ControllerSettings& after,
                     const TvStringEx& pathBefore, const TvStringEx& pathAfter);

    // A new step after the current one; the steps that could be redone are dropped.
    void Add(Step step);
    bool CanUndo() const { return m_position > 0; }
    bool CanRedo() const { return m_position < m_steps.size(); }
    // The step to take back (the current position moves before it), or null.
    const Step* Undo();
    // The step to take again (the current position moves after it), or null.
    const Step* Redo();
    // The steps that could be redone go (a step the controller did not take, moved back).
    void DropRedoSteps();
    // No steps, and the document as it is now has no unsaved edits.
    void Clear();
    // The controller kept `held` for this control instead of the edits made to it: the edit
    // steps of the control at the end of the history (nothing redoable after them) that led
    // away from `held` go, so undo never takes back what did not happen.
    void RetractEditsOf(std::uint8_t control, const ControlRecord& held);

    // The document as it is now has no unsaved edits (saved, loaded).
    void MarkClean() { m_clean = m_position; }
    // Whether the current position is the one without unsaved edits. False once the steps that
    // led there were dropped.
    bool IsClean() const { return m_clean == m_position; }

    std::size_t GetStepCount() const { return m_steps.size(); }
    // Steps done (before the current position); changes with every add, undo and redo.
    std::size_t GetPosition() const { return m_position; }

private:
    std::deque<Step> m_steps;
    std::size_t m_position = 0; // steps before it are done
    std::optional<std::size_t> m_clean = 0;
};
