#pragma once
// Every text of the program's own windows, menus and messages, with its string-table codes and
// its built-in English text: the one list that resources/strings/qst-control.eng.lang must match
// (a test compares them). The texts of the controls and command catalogues live with their
// tables in device/ and are checked the same way.
//
// Look a text up by its codes; a code that is not in the list does not compile:
//   QSTGetText(QSTText("DIAL", "SAVe"))
//   QSTGetFormattedText(QSTText("DIAL", "LNCH"), {TvStringEx("\n")})
// A new text gets a line here and an entry in the English and the German string file.
//
// Conventions of the texts: "[1]" is the argument of GetFormattedString (a line feed in the
// paragraphs of 'DIAL'/'LNCH' and 'DIAL'/'ANOT' and in the column texts of 'ACCS'); "%s" in the
// 'ABUT' texts is the value shown; "&" in menu and button texts marks the access key ("&&" is an
// ampersand).
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "support/TvFourCC.h"
#include "support/TvStringEx.h"

struct QSTUtilityText {
    std::uint32_t group;
    std::uint32_t entry;
    const char* text; // the built-in English text
};

inline constexpr QSTUtilityText kQSTUtilityTexts[] = {
    {TvFourCC("DIAL"), TvFourCC("NODV"), "There was an error communicating with the QST."},
    {TvFourCC("DIAL"), TvFourCC("NEWP"), "Would you like to save your patch?"},
    {TvFourCC("DIAL"), TvFourCC("RCSV"),
     "Device has been connected.  You have unsaved changes, would you like to save your patch?  "
     "Selecting 'No' will discard your changes."},
    {TvFourCC("DIAL"), TvFourCC("RCNC"),
     "Device has been connected.  The internal settings of the QST will now be displayed."},
    {TvFourCC("DIAL"), TvFourCC("SAVE"), "Save Patch As..."},
    {TvFourCC("DIAL"), TvFourCC("OPEN"), "Select an QST Patch to Load"},
    {TvFourCC("DIAL"), TvFourCC("HLPe"), "Could not open help file."},
    {TvFourCC("DIAL"), TvFourCC("WEBe"), "Could not open the support page."},
    {TvFourCC("DIAL"), TvFourCC("WEBa"),
     "The support page was not opened: the setting SupportPage in the section General of the "
     "settings file is not an http or https address."},
    {TvFourCC("DIAL"), TvFourCC("SAVe"), "There was an error saving the patch file."},
    {TvFourCC("DIAL"), TvFourCC("NOFL"),
     "The path file you are attempting to open does not exist."},
    {TvFourCC("DIAL"), TvFourCC("BADP"),
     "The file you are attempting to open does not appear to be a valid patch."},
    {TvFourCC("DIAL"), TvFourCC("OPNe"), "There was an error opening the patch file."},
    // Writes to the controller that failed; the names of the controls follow the last two.
    {TvFourCC("DIAL"), TvFourCC("WRTe"),
     "The QST refused the new settings and did not store them."},
    {TvFourCC("DIAL"), TvFourCC("BADV"),
     "The patch holds values that the QST cannot store, so it was not loaded. Controls:"},
    {TvFourCC("DIAL"), TvFourCC("UNSV"),
     "These controls hold values that the QST cannot store, so nothing was sent:"},
    // The safe load: a backup of the controller's settings before a patch replaces them, and
    // the settings read back after it was sent (the names of the controls follow RBCK).
    {TvFourCC("DIAL"), TvFourCC("BKUe"),
     "The current settings of the QST could not be kept as a backup."},
    {TvFourCC("DIAL"), TvFourCC("BKUq"),
     "Load the patch anyway? The settings it replaces cannot be restored then."},
    {TvFourCC("DIAL"), TvFourCC("BKNA"), "The QST did not send its settings."},
    {TvFourCC("DIAL"), TvFourCC("RBCK"),
     "The patch was sent, but the QST holds other settings for these controls:"},
    {TvFourCC("DIAL"), TvFourCC("RBNA"),
     "The patch was sent, but the QST did not answer when its settings were read back to "
     "check them."},
    // What the controller did not take, told once: the names of the controls follow LOST and
    // UNWR.
    {TvFourCC("DIAL"), TvFourCC("LOST"),
     "The QST is no longer connected. These changes did not reach it:"},
    {TvFourCC("DIAL"), TvFourCC("PTRf"),
     "The QST refused the patch and kept its own settings, so the patch was not loaded."},
    {TvFourCC("DIAL"), TvFourCC("PTLs"),
     "The QST was disconnected before the patch reached it. It keeps its own settings, so the "
     "patch was not loaded."},
    // A paste the target cannot send; the target's name follows.
    {TvFourCC("DIAL"), TvFourCC("PSsp"),
     "A pedal sends only a MIDI CC as it moves, so the copied switch's command was not pasted "
     "on:"},
    {TvFourCC("DIAL"), TvFourCC("PSps"),
     "A switch cannot send the copied pedal's MIDI CC as a pedal does, so it was not pasted on:"},
    {TvFourCC("DIAL"), TvFourCC("UNWR"), "These changes could not be written to the QST in time:"},
    {TvFourCC("DIAL"), TvFourCC("LNCH"),
     "IMPORTANT: This QST Control Software provides continuous communication with your QST "
     "device.[1][1]Changes made to QST control properties in this software have instant effect on "
     "the connected device.[1][1]When connected, the internal settings of the QST are displayed in "
     "this software."},
    {TvFourCC("DIAL"), TvFourCC("LNDS"), "Don't show me this again."},
    {TvFourCC("DIAL"), TvFourCC("ANOT"),
     "Another instance of Tavrin QST Control is currently running.[1][1]If you cannot see Tavrin "
     "QST Control running, it may be running on another display or in another session of your user "
     "account.[1][1]Otherwise, end the other copy in your system monitor (its process is called "
     "qst-control) and start Tavrin QST Control again."},
    {TvFourCC("DIAL"), TvFourCC("INIe"), "Tavrin QST Control failed to initialize."},
    {TvFourCC("DIAL"), TvFourCC("FLTR"), "QST MkII Patch files (*.qst)"},
    // The line below the editor when no MIDI system starts: [1] is why and what to do.
    {TvFourCC("DIAL"), TvFourCC("NOMS"), "[1]. Patch files can still be opened, edited and saved."},
    {TvFourCC("DIAL"), TvFourCC("NOAL"),
     "The ALSA sequencer is not available: load the snd-seq module, or start with --midi=jack"},
    {TvFourCC("DIAL"), TvFourCC("NOJK"),
     "No JACK server is running: start one, or start with --midi=alsa"},
    {TvFourCC("DIAL"), TvFourCC("OVWR"), "\"[1]\" already exists. Do you want to replace it?"},
    // The settings file's notices; then why a file could not be read or written, a sentence
    // after the message that says what failed.
    {TvFourCC("DIAL"), TvFourCC("PRbg"),
     "The settings file \"[1]\" is larger than any settings file of this program, so it is ignored "
     "and left as it is: the default settings are used."},
    {TvFourCC("DIAL"), TvFourCC("PRro"),
     "The settings file \"[1]\" is read-only: the settings are read from it, but changes are not "
     "saved."},
    {TvFourCC("DIAL"), TvFourCC("FEdf"), "The disk is full."},
    {TvFourCC("DIAL"), TvFourCC("FEac"), "Permission was denied."},
    {TvFourCC("DIAL"), TvFourCC("FErp"), "The file or its disk is write-protected."},
    {TvFourCC("DIAL"), TvFourCC("FEnf"), "The folder does not exist."},
    {TvFourCC("DIAL"), TvFourCC("FEbg"), "The file is too large."},
    {TvFourCC("DIAL"), TvFourCC("FEdr"), "It is a folder, not a file."},
    {TvFourCC("DIAL"), TvFourCC("FElp"), "Its symbolic links lead round in a circle."},
    {TvFourCC("DIAL"), TvFourCC("FEnr"), "It is not a regular file."},
    {TvFourCC("DIAL"), TvFourCC("FEio"), "The disk reported an error."},
    {TvFourCC("\0ETC"), TvFourCC("rFAL"),
     "The connection to the MIDI system could not be restored after the computer woke up."},
    {TvFourCC("ABUT"), TvFourCC("VERS"), "Version: %s"},
    {TvFourCC("ABUT"), TvFourCC("COND"), "Connected Device: %s"},
    {TvFourCC("ABUT"), TvFourCC("DEVV"), "Device Firmware Version: %s"},
    {TvFourCC("ABUT"), TvFourCC("COPY"), "Copyright [1] Tavrin. All rights reserved."},
    {TvFourCC("BASE"), TvFourCC("NONE"), "None"},
    {TvFourCC("BASE"), TvFourCC("OK__"), "OK"},
    {TvFourCC("BASE"), TvFourCC("CNCL"), "Cancel"},
    {TvFourCC("BASE"), TvFourCC("YES_"), "&Yes"},
    {TvFourCC("BASE"), TvFourCC("NO__"), "&No"},
    {TvFourCC("BASE"), TvFourCC("OPEN"), "&Open"},
    {TvFourCC("BASE"), TvFourCC("SAVE"), "&Save"},
    {TvFourCC("BASE"), TvFourCC("RTRY"), "&Retry"},
    {TvFourCC("BASE"), TvFourCC("TRYA"), "&Try Again"},
    {TvFourCC("BASE"), TvFourCC("CONT"), "&Continue"},
    {TvFourCC("CTHR"), TvFourCC("CTRL"), "Control"},
    {TvFourCC("CTHR"), TvFourCC("MCMD"), "MIDI Command"},
    {TvFourCC("CTHR"), TvFourCC("VALU"), "Value"},
    {TvFourCC("CTHR"), TvFourCC("PORT"), "Port"},
    {TvFourCC("CTHR"), TvFourCC("CHNL"), "Channel"},
    {TvFourCC("CTHR"), TvFourCC("SWTC"), "Mode"},
    {TvFourCC("CTHR"), TvFourCC("CC__"), "CC"},
    {TvFourCC("CTHR"), TvFourCC("VAL_"), "Val"},
    {TvFourCC("GUI_"), TvFourCC("NODV"), "No Tavrin device connected."},
    // What screen readers say of the editor view beyond what it shows.
    {TvFourCC("ACCS"), TvFourCC("PICT"), "Switches and pedals"},
    {TvFourCC("ACCS"), TvFourCC("PICd"), "Choose a switch or pedal to edit its row."},
    {TvFourCC("ACCS"), TvFourCC("TABL"), "Controls"},
    {TvFourCC("ACCS"), TvFourCC("TABd"),
     "One row for each switch and pedal, with the MIDI command it sends."},
    // What each column of the table means: the fields' descriptions and the tips on their
    // columns' headings and fields.
    {TvFourCC("ACCS"), TvFourCC("dTYP"),
     "The kind of MIDI message the control sends: Bank Change, Program Change, MIDI CC, MMC "
     "transport commands or Mackie control notes."},
    {TvFourCC("ACCS"), TvFourCC("dCMD"),
     "The command or number the control sends: the bank or program number, the controller, or "
     "the transport command. Type a number or the first letters to choose it."},
    {TvFourCC("ACCS"), TvFourCC("dPRT"), "The port the control sends on: 1 to 4, or All ports."},
    {TvFourCC("ACCS"), TvFourCC("dCHN"), "The MIDI channel, 1 to 16. Type the number."},
    {TvFourCC("ACCS"), TvFourCC("dMOD"),
     "How the control sends.[1]Single: the first message on each press.[1]Toggle: the first "
     "message on one press, the second on the next.[1]Momentary: the first message on press, the "
     "second on release.[1]Pedal: the pedal's position as the value.[1]Increment, Decrement: the "
     "next or the previous number on each press.[1]Fixed: the same number on each press."},
    {TvFourCC("ACCS"), TvFourCC("dCC1"),
     "The controller number of the first message, 0 to 127. The first message is sent when the "
     "switch is pressed."},
    {TvFourCC("ACCS"), TvFourCC("dVL1"), "The value of the first message, 0 to 127."},
    {TvFourCC("ACCS"), TvFourCC("dCC2"),
     "The controller number of the second message, 0 to 127. It is sent on the next press in "
     "Toggle mode and on release in Momentary mode; Single sends no second message."},
    {TvFourCC("ACCS"), TvFourCC("dVL2"), "The value of the second message, 0 to 127."},
    // The status line below the editor: the connection, and what is under way.
    {TvFourCC("STAT"), TvFourCC("CONN"), "[1], firmware [2], on [3] port [4]"},
    {TvFourCC("STAT"), TvFourCC("SIMU"), "[1], firmware [2], simulated"},
    {TvFourCC("STAT"), TvFourCC("LOOK"), "Looking for the controller…"},
    {TvFourCC("STAT"), TvFourCC("READ"), "Reading the controller's settings…"},
    {TvFourCC("STAT"), TvFourCC("BKUP"), "Reading the controller's settings for a backup…"},
    {TvFourCC("STAT"), TvFourCC("RDBK"), "Reading back the controller's settings…"},
    {TvFourCC("STAT"), TvFourCC("SEND"), "Sending [1] of [2]…"},
    {TvFourCC("STAT"), TvFourCC("SALL"), "Sending the patch to the controller…"},
    {TvFourCC("STAT"), TvFourCC("WAKE"), "Waiting for the MIDI system after the computer woke up…"},
    {TvFourCC("APP_"), TvFourCC("TITL"), "Tavrin QST Control"},
    {TvFourCC("APP_"), TvFourCC("UNTI"), "Untitled.qst"},
    {TvFourCC("SPLS"), TvFourCC("VERS"), "Version: [1]"},
    {TvFourCC("SPLS"), TvFourCC("LOAD"), "Loading..."},
    // The selector menu's first item (the device table keeps it without codes).
    {TvFourCC("SELC"), TvFourCC("ALL_"), "All"},
    {TvFourCC("MENU"), TvFourCC("FILE"), "&File"},
    {TvFourCC("MENU"), TvFourCC("NEW_"), "&New"},
    {TvFourCC("MENU"), TvFourCC("OPEN"), "&Open..."},
    {TvFourCC("MENU"), TvFourCC("RCNT"), "Open Recent"},
    {TvFourCC("MENU"), TvFourCC("NONE"), "(None)"},
    {TvFourCC("MENU"), TvFourCC("SAVE"), "&Save"},
    {TvFourCC("MENU"), TvFourCC("SVAS"), "Save &As..."},
    {TvFourCC("MENU"), TvFourCC("PREF"), "Preferences..."},
    {TvFourCC("MENU"), TvFourCC("FIND"), "&Look for the Controller Again"},
    {TvFourCC("MENU"), TvFourCC("EXIT"), "E&xit"},
    {TvFourCC("MENU"), TvFourCC("EDIT"), "&Edit"},
    {TvFourCC("MENU"), TvFourCC("UNDO"), "&Undo"},
    {TvFourCC("MENU"), TvFourCC("REDO"), "&Redo"},
    {TvFourCC("MENU"), TvFourCC("CPYC"), "&Copy Control"},
    {TvFourCC("MENU"), TvFourCC("PSTC"), "&Paste Control"},
    {TvFourCC("MENU"), TvFourCC("CHAL"), "Set C&hannel for All Controls..."},
    {TvFourCC("MENU"), TvFourCC("VIEW"), "&View"},
    {TvFourCC("MENU"), TvFourCC("MMON"), "MIDI &Monitor"},
    {TvFourCC("MENU"), TvFourCC("HELP"), "&Help"},
    {TvFourCC("MENU"), TvFourCC("OHLP"), "Open Help"},
    {TvFourCC("MENU"), TvFourCC("SUPP"), "Online Support"},
    {TvFourCC("MENU"), TvFourCC("ABUT"), "&About Tavrin QST Control"},
    {TvFourCC("NOHW"), TvFourCC("CAPT"), "No Tavrin QST Device Detected"},
    {TvFourCC("NOHW"), TvFourCC("TEXT"), "When no Tavrin QST device is detected at startup:"},
    {TvFourCC("NOHW"), TvFourCC("DRAV"), "Use QST Dravik MkII"},
    {TvFourCC("NOHW"), TvFourCC("PELL"), "Use QST Pellor MkII"},
    {TvFourCC("NOHW"), TvFourCC("EVRY"), "Do this every time"},
    {TvFourCC("PREF"), TvFourCC("CAPT"), "Tavrin QST Control Preferences"},
    {TvFourCC("PREF"), TvFourCC("TEXT"), "When no Tavrin QST device is detected at startup:"},
    {TvFourCC("PREF"), TvFourCC("PRMT"), "Prompt me at startup"},
    {TvFourCC("PREF"), TvFourCC("DRAV"), "Use QST Dravik MkII"},
    {TvFourCC("PREF"), TvFourCC("PELL"), "Use QST Pellor MkII"},
    {TvFourCC("PREF"), TvFourCC("SMSG"), "Show warning dialog at startup."},
    {TvFourCC("PREF"), TvFourCC("PRTS"), "The controller's MIDI ports:"},
    {TvFourCC("PREF"), TvFourCC("INPT"), "Input:"},
    {TvFourCC("PREF"), TvFourCC("OUTP"), "Output:"},
    {TvFourCC("PREF"), TvFourCC("AUTO"), "Found automatically"},
    // Edit, Set Channel for All Controls...: one channel and port for every control.
    {TvFourCC("SETC"), TvFourCC("CAPT"), "Set Channel for All Controls"},
    {TvFourCC("SETC"), TvFourCC("TEXT"),
     "Every control of the controller gets this channel and port:"},
    {TvFourCC("SETC"), TvFourCC("CHNL"), "MIDI channel:"},
    {TvFourCC("SETC"), TvFourCC("PORT"), "Port:"},
    {TvFourCC("SETC"), TvFourCC("KEEP"), "Keep each control's own"},
    // The MIDI monitor pane: what the controller sends.
    {TvFourCC("MMON"), TvFourCC("TITL"), "MIDI Monitor"},
    {TvFourCC("MMON"), TvFourCC("TIME"), "Time"},
    {TvFourCC("MMON"), TvFourCC("MESG"), "Message"},
    {TvFourCC("MMON"), TvFourCC("CTRL"), "Control"},
    {TvFourCC("MMON"), TvFourCC("CLER"), "Clear"},
    {TvFourCC("MMON"), TvFourCC("PAUS"), "Pause"},
    {TvFourCC("MMON"), TvFourCC("PEDL"), "Pedal"},
    {TvFourCC("MMON"), TvFourCC("LOST"), "[1] messages came too fast to be shown."},
    {TvFourCC("MMON"), TvFourCC("tCLR"), "Forget the messages shown"},
    {TvFourCC("MMON"), TvFourCC("tPAU"), "Stop adding messages, to read those shown"},
    {TvFourCC("MMON"), TvFourCC("tPDL"), "Where the pedal moved last is"},
    // The editor beside the controller: comparing with it, reverting to it, restoring a backup.
    {TvFourCC("MENU"), TvFourCC("CMPR"), "&Compare with Controller..."},
    {TvFourCC("MENU"), TvFourCC("RVRT"), "&Revert to Controller"},
    {TvFourCC("MENU"), TvFourCC("RBAK"), "Restore &Backup..."},
    {TvFourCC("CMPR"), TvFourCC("CAPT"), "Compare with Controller"},
    {TvFourCC("CMPR"), TvFourCC("TEXT"),
     "These controls are set differently in the editor and on the QST:"},
    {TvFourCC("CMPR"), TvFourCC("SEND"), "&Send the Editor's Settings"},
    {TvFourCC("CMPR"), TvFourCC("TAKE"), "&Take the QST's Settings"},
    {TvFourCC("CMPR"), TvFourCC("EDIT"), "Editor"},
    {TvFourCC("CMPR"), TvFourCC("QST_"), "QST"},
    // A control's setting in words: type, command, channel, port, mode and the four values.
    {TvFourCC("CMPR"), TvFourCC("WRDS"), "[1], [2], channel [3], port [4], mode [5], values [6]"},
    // The same without a command (Unassigned): type, channel, port, mode, values.
    {TvFourCC("CMPR"), TvFourCC("WRDU"), "[1], channel [2], port [3], mode [4], values [5]"},
    {TvFourCC("CMPR"), TvFourCC("INVL"), "(not a valid setting)"},
    {TvFourCC("CMPR"), TvFourCC("SAME"), "The editor and the QST hold the same settings."},
    {TvFourCC("BKUP"), TvFourCC("CAPT"), "Restore Backup"},
    {TvFourCC("BKUP"), TvFourCC("TEXT"),
     "The QST's settings as they were before each patch was loaded, newest first:"},
    {TvFourCC("BKUP"), TvFourCC("LOAD"), "&Load"},
    {TvFourCC("BKUP"), TvFourCC("NONE"),
     "There are no backups yet. The QST's settings are kept as a backup each time a patch is "
     "loaded."},
    // The tip on the first column's heading (the other columns' tips are their descriptions).
    {TvFourCC("TIPS"), TvFourCC("CTRL"),
     "The switch or pedal the row sets. Click a row, or the control in the picture, to choose it."},
};

// The text of the codes, found at compile time.
consteval QSTUtilityText QSTText(const char (&group)[5], const char (&entry)[5]) {
    for (const QSTUtilityText& t : kQSTUtilityTexts) {
        if (t.group == TvFourCC(group) && t.entry == TvFourCC(entry))
            return t;
    }
    throw "no such text in kQSTUtilityTexts"; // not a constant expression: a compile error
}

// The localized text through the process-wide string manager, or the built-in one.
TvStringEx QSTGetText(const QSTUtilityText& text);
TvStringEx QSTGetFormattedText(const QSTUtilityText& text,
                               std::initializer_list<TvStringEx> arguments);

// One text the program shows, with an owned default (catalogue names are built at run time).
struct QSTUtilityTextEntry {
    std::uint32_t group;
    std::uint32_t entry;
    std::string text;
};

// Every text the program looks up by codes: kQSTUtilityTexts, then the names of the controls,
// message types, modes, selector and command catalogues, each pair of codes once.
std::vector<QSTUtilityTextEntry> QSTUtilityAllTexts();
