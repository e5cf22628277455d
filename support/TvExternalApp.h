#pragma once
// A program of the family that may be running beside this one: found by its single-instance
// semaphore, reached through the hand-over socket named after its main window's class, and
// sent application events there.
#include <cstdint>
#include <string>

#include "support/TvAppEvent.h"
#include "support/TvSemaphore.h"

struct TvProgramDescriptor {
    std::uint32_t programId;
    const char* semaphoreName;       // empty when the program holds none
    const char* windowClass;         // narrow; empty when none; may be "class:title"
    const char16_t* windowClassWide; // the same form
    const char* identifier;          // reverse-domain name of the program
};

// The table of known programs ends with a row of this id.
constexpr std::uint32_t kTvProgramTableEnd = 0x7F000000u;
// This editor's row.
constexpr std::uint32_t kTvQSTUtilityProgramId = 0x7D010016u;
inline constexpr const char* kTvQSTUtilitySemaphore = "QSTUtilityMutex";
inline constexpr const char16_t* kTvQSTUtilityWindowClass = u"QSTUTILITY";

// The rows, this editor's among them, ending with kTvProgramTableEnd.
extern const TvProgramDescriptor kTvKnownPrograms[];

class TvExternalApp {
public:
    explicit TvExternalApp(const TvProgramDescriptor& descriptor);
    virtual ~TvExternalApp() = default;
    TvExternalApp(const TvExternalApp&) = delete;
    TvExternalApp& operator=(const TvExternalApp&) = delete;

    const TvProgramDescriptor& GetDescriptor() const { return m_descriptor; }

    // True while another process holds the program's semaphore.
    virtual bool IsRunning();
    // Builds the event's transfer block and hands it to the program's hand-over socket; true
    // when the program took it.
    virtual bool SendEvent(const TvAppEvent& event);
    // Whether the program's main window exists: someone answers on its hand-over socket.
    virtual bool HasWindow();
    // Asks the program to restore its main window and bring it to the front (the running copy
    // raises itself: no program may raise another's window here); false when it cannot be
    // reached.
    virtual bool Activate();

    // The class the hand-over socket is named after: the narrow class, else the wide one, cut
    // at its colon ("Dialog:Title" and "Dialog:" are "Dialog"). Empty for a program without one.
    static std::string WindowClassOf(const TvProgramDescriptor& descriptor);

private:
    // The program's "main window" is its hand-over socket; this finds its path.
    bool FindSocket();

    TvProgramDescriptor m_descriptor;
    TvSemaphore m_semaphore;
    bool m_semaphoreCreated = false;
    std::string m_window; // the socket's path once found
};
