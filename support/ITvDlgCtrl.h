#pragma once
// One control of a dialog as the dialog's code sees it: plain integers and UTF-8 text, whatever
// the control is. Control-specific operations go through Command, numbered from 1 per kind of
// control; texts travel through its arguments as `const char*` cast to std::intptr_t.
#include <cstdint>

#include "support/TvStatus.h"
#include "support/TvStringEx.h"

class ITvDlgCtrl {
public:
    virtual ~ITvDlgCtrl() = default;

    // The control's dialog id; 0 once its widget is gone.
    virtual std::int32_t GetID() const = 0;
    // The native widget (a GtkWidget* on GTK), null once it is gone.
    virtual void* GetHandle() const = 0;
    virtual void Enable(bool on) = 0;
    virtual bool IsEnabled() const = 0;
    virtual void Show(bool on) = 0;
    virtual bool IsVisible() const = 0;
    [[nodiscard]] virtual TvStatus SetValue(std::int32_t value) = 0;
    // -1 with GetLastStatus() kTvDlgErrCannotRead when there is no value to read.
    virtual std::int32_t GetValue() = 0;
    // Line feeds separate lines.
    [[nodiscard]] virtual TvStatus SetText(const TvStringEx& text) = 0;
    // Writes at most size bytes (terminator included, cut at a whole character) and sets size
    // to the whole text's size with its terminator, so a null buffer measures the text.
    [[nodiscard]] virtual TvStatus GetText(char* buffer, std::uint32_t& size) = 0;
    // -1 with GetLastStatus() kTvDlgErrNotSupported for an operation the control lacks.
    virtual std::intptr_t Command(std::int32_t operation, std::intptr_t a1 = 0,
                                  std::intptr_t a2 = 0, std::intptr_t a3 = 0, std::intptr_t a4 = 0,
                                  std::intptr_t a5 = 0, std::intptr_t a6 = 0) = 0;
    // The status of the last GetValue or Command.
    virtual TvStatus GetLastStatus() const = 0;
};

// The whole text of a control (empty when it has none).
TvStringEx TvDlgGetText(ITvDlgCtrl& control);
// Copies text into buffer by GetText's rules.
TvStatus TvDlgCopyText(const TvStringEx& text, char* buffer, std::uint32_t& size);
