#pragma once
// Status codes of the device layer (0x8000B0xx): patch files, and writes to the controller.
#include "support/TvStatus.h"

// A patch file that does not start with "QSTP".
constexpr TvStatus kQSTErrNotAPatch = TvCode(0x8000B001u);
// A patch file shorter than its 218 bytes: damaged, so nothing of it is taken.
constexpr TvStatus kQSTErrPatchTruncated = TvCode(0x8000B002u);

// No controller is connected; nothing was sent (the editor works on without one).
constexpr TvStatus kQSTErrNoController = TvCode(0x8000B010u);
// The send itself failed (the controller was unplugged mid-write); the device was dropped.
constexpr TvStatus kQSTErrControllerLost = TvCode(0x8000B011u);
// The controller answered every attempt of the write with an error status.
constexpr TvStatus kQSTErrWriteRefused = TvCode(0x8000B012u);
// A record holds a byte of 0x80 or more, which no System Exclusive body may carry; nothing was
// sent.
constexpr TvStatus kQSTErrRecordNotSendable = TvCode(0x8000B013u);
// The controller took a write, but the settings read back from it afterwards differ.
constexpr TvStatus kQSTErrReadBackDiffers = TvCode(0x8000B014u);
// The controller took a write, but sent no settings when they were read back afterwards.
constexpr TvStatus kQSTErrReadBackMissing = TvCode(0x8000B015u);
// A patch load was asked for while another was still waiting for the controller.
constexpr TvStatus kQSTErrLoadUnderWay = TvCode(0x8000B016u);
// A copied control's record that the target control cannot send (a switch's command on a
// pedal, a pedal's controller on a switch); nothing changed.
constexpr TvStatus kQSTErrPasteRefused = TvCode(0x8000B020u);

// A write of one control that was still waiting to be sent when a newer write of the same
// control took its place: not a failure, the newer one decides.
constexpr TvStatus kQSTWriteSuperseded = 2;
