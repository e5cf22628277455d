/*
 * Drives the guest's gadget helper through the shell, one command per step. Run collects its
 * output and error text and takes success from its exit code; Up and Replug keep the output as the
 * raw device's name. Once Up has been called, the destructor sends the command that takes the
 * gadget apart.
 */
#include "UsbGadget.h"

#include <cstdio>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr const char* kHelper = "/bin/qst-usb-gadget";

// Four digits with leading zeros and no 0x: 0x1a becomes "001a".
std::string Hex(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

} // namespace

UsbGadget::~UsbGadget() {
    if (m_up)
        (void)Run("down");
}

bool UsbGadget::Available() {
    return access(kHelper, X_OK) == 0 && access("/sys/kernel/config/usb_gadget", F_OK) == 0;
}

bool UsbGadget::Up(std::uint16_t vendorId, std::uint16_t productId, const std::string& name) {
    m_up = true; // taken apart at the end even when a later step failed
    return Run("up " + Hex(vendorId) + " " + Hex(productId) + " '" + name + "'", &m_rawDevice);
}

bool UsbGadget::Unplug() {
    return Run("unplug");
}

bool UsbGadget::Replug() {
    return Run("replug", &m_rawDevice);
}

// The helper's standard output is its one line (the raw device); its errors go to a file.
bool UsbGadget::Run(const std::string& args, std::string* out) {
    char errors[] = "/tmp/qst-usb-gadget.XXXXXX";
    const int errorFd = mkstemp(errors);
    if (errorFd < 0) {
        m_problem = "no temporary file";
        return false;
    }
    // Only the unique name is needed; the shell opens the file again for the redirection.
    close(errorFd);
    const std::string command = std::string(kHelper) + " " + args + " 2>" + errors;
    std::FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    if (pipe != nullptr) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            text += buffer;
    }
    const int status = pipe != nullptr ? pclose(pipe) : -1;
    m_problem.clear();
    if (std::FILE* file = std::fopen(errors, "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, file) != nullptr)
            m_problem += buffer;
        std::fclose(file);
    }
    unlink(errors);
    // Strips the line end, so "hw:1,0\n" is kept as "hw:1,0".
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (out != nullptr)
        *out = text;
    // pclose returns a wait status, not an exit code; -1 stands for a pipe that could not be
    // opened or closed.
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
