/*
 * Holds the undo steps in one sequence split by m_position: the steps before it are done, those
 * from it on can be redone. m_clean is the position of the clean state and is empty once that
 * state can no longer be reached. Whatever removes steps must therefore correct both.
 */
#include "app/QSTUtilityEditHistory.h"

#include <utility>

QSTUtilityEditHistory::Step QSTUtilityEditHistory::Edit(const ControlRecord& before,
                                                        const ControlRecord& after) {
    Step step;
    step.kind = Step::Kind::kEdit;
    step.recordBefore = before;
    step.recordAfter = after;
    return step;
}

QSTUtilityEditHistory::Step QSTUtilityEditHistory::Edits(std::vector<ControlRecord> before,
                                                         std::vector<ControlRecord> after) {
    Step step;
    step.kind = Step::Kind::kEdits;
    step.recordsBefore = std::move(before);
    step.recordsAfter = std::move(after);
    return step;
}

QSTUtilityEditHistory::Step QSTUtilityEditHistory::Load(const ControllerSettings& before,
                                                        const ControllerSettings& after,
                                                        const TvStringEx& pathBefore,
                                                        const TvStringEx& pathAfter) {
    Step step;
    step.kind = Step::Kind::kLoad;
    step.settingsBefore = before;
    step.settingsAfter = after;
    step.pathBefore = pathBefore;
    step.pathAfter = pathAfter;
    return step;
}

void QSTUtilityEditHistory::Add(Step step) {
    m_steps.resize(m_position);
    // The clean state was one of the dropped redo steps: it cannot be reached again.
    if (m_clean && *m_clean > m_position)
        m_clean.reset();
    m_steps.push_back(std::move(step));
    ++m_position;
    if (m_steps.size() > kMaxSteps) {
        m_steps.pop_front();
        --m_position;
        // Dropping the oldest step moves every position down by one: a clean position of 3 becomes
        // 2. Position 0 was the state before the dropped step, which no undo can reach now.
        if (m_clean && *m_clean == 0)
            m_clean.reset();
        else if (m_clean)
            --*m_clean;
    }
}

const QSTUtilityEditHistory::Step* QSTUtilityEditHistory::Undo() {
    if (!CanUndo())
        return nullptr;
    // The step stays stored for Redo. From position 2, Undo returns step 1 and leaves position 1;
    // Redo then returns step 1 and restores position 2.
    --m_position;
    return &m_steps[m_position];
}

const QSTUtilityEditHistory::Step* QSTUtilityEditHistory::Redo() {
    if (!CanRedo())
        return nullptr;
    return &m_steps[m_position++];
}

void QSTUtilityEditHistory::DropRedoSteps() {
    m_steps.resize(m_position);
    if (m_clean && *m_clean > m_position)
        m_clean.reset();
}

void QSTUtilityEditHistory::Clear() {
    m_steps.clear();
    m_position = 0;
    m_clean = 0;
}

void QSTUtilityEditHistory::RetractEditsOf(std::uint8_t control, const ControlRecord& held) {
    // With redo steps present, the last stored step is not the last one done, so nothing is
    // retracted.
    if (CanRedo())
        return;
    while (!m_steps.empty()) {
        const Step& last = m_steps.back();
        // Stops at the first step that is of another kind, concerns another control or led to the
        // held record. If the control went 4, 5, 6, 7 and 5 is held, the steps to 7 and 6 go and
        // the step to 5 stays.
        if (last.kind != Step::Kind::kEdit || last.recordAfter.control != control ||
            RecordsEqual(last.recordAfter, held))
            return;
        m_steps.pop_back();
        --m_position;
        if (m_clean && *m_clean > m_position)
            m_clean.reset();
    }
}
