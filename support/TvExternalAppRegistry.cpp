/*
 * Builds one object per row of the program table, then serves lookups and broadcasts by walking
 * that list in table order.
 */
#include "support/TvExternalAppRegistry.h"

TvExternalAppRegistry& TvExternalAppRegistry::GetRegistry(bool withFirstSemaphore) {
    static TvExternalAppRegistry registry(withFirstSemaphore, kTvKnownPrograms);
    return registry;
}

TvExternalAppRegistry::TvExternalAppRegistry(bool withFirstSemaphore,
                                             const TvProgramDescriptor* table) {
    // The end row is never stored, so FindProgram gives null for its id.
    for (const TvProgramDescriptor* row = table; row->programId != kTvProgramTableEnd; ++row)
        m_programs.push_back(std::make_unique<TvExternalApp>(*row));
    if (withFirstSemaphore)
        m_hasFirst = m_first.Create(1, kFirstFamilySemaphore);
    m_second.Create(1, kSecondFamilySemaphore);
}

TvExternalApp* TvExternalAppRegistry::FindProgram(std::uint32_t programId) {
    for (const auto& program : m_programs)
        if (program->GetDescriptor().programId == programId)
            return program.get();
    return nullptr;
}

void TvExternalAppRegistry::SendToOthers(const TvAppEvent& event) {
    // Until SetCurrentId is called, m_currentId is the end marker, which matches no stored row, so
    // the running program's own row is sent the event too.
    for (const auto& program : m_programs)
        if (program->GetDescriptor().programId != m_currentId)
            program->SendEvent(event);
}
