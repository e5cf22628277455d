#pragma once
// Results and failures of the dialog layer. The two results are positive: a dialog closed with
// OK or Cancel succeeded either way.
#include "support/TvStatus.h"

constexpr TvStatus kTvDlgResultOK = 0x5001;
constexpr TvStatus kTvDlgResultCancel = 0x5002;
// OnInitDialog refused to open the dialog.
constexpr TvStatus kTvDlgResultRefused = kTvErrCancelled;

constexpr TvStatus kTvDlgErrTitle = TvCode(0x80005000u);
constexpr TvStatus kTvDlgErrCreate = TvCode(0x80005001u);
constexpr TvStatus kTvDlgErrNoImplementation = TvCode(0x80005002u);
constexpr TvStatus kTvDlgErrAlreadyOpen = TvCode(0x80005003u);
constexpr TvStatus kTvDlgErrNotSupported = TvCode(0x80005005u);
constexpr TvStatus kTvDlgErrCannotRead = TvCode(0x80005006u);
constexpr TvStatus kTvDlgErrCannotSet = TvCode(0x80005007u);
constexpr TvStatus kTvDlgErrNoWindow = TvCode(0x80005008u);
constexpr TvStatus kTvDlgErrOperationFailed = TvCode(0x80005009u);
