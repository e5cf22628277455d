/*
 * Maps a status from a file operation to a translated sentence and joins it to a message. Many
 * statuses share one sentence, and only a bad name makes the code look at the path itself.
 * QSTUtilityNotAFileStatus works the other way, from what is at the path to a status, and its
 * result can be passed back in to get the sentence.
 */
#include "app/QSTUtilityFileMessages.h"

#include "app/QSTUtilityTexts.h"
#include "support/TvFileStatus.h"
#include "support/TvPathKind.h"

namespace {

// A name the system refused, told apart by what is there.
TvStringEx BadNameCause(const TvStringEx& path) {
    // The path is examined now, after the failure, so the answer describes what is there at this
    // moment.
    switch (TvGetPathKind(path)) {
    case TvPathKind::kFolder:
        return QSTGetText(QSTText("DIAL", "FEdr"));
    case TvPathKind::kLinkLoop:
        return QSTGetText(QSTText("DIAL", "FElp"));
    case TvPathKind::kOther:
        return QSTGetText(QSTText("DIAL", "FEnr"));
    default:
        // Empty means no further cause, and QSTUtilityMessageWithCause then returns the message
        // alone, without a trailing blank.
        return TvStringEx();
    }
}

} // namespace

TvStringEx QSTUtilityFileFailureCause(TvStatus status, const TvStringEx& path) {
    switch (status) {
    case kTvFileErrDiskFull:
    case kTvFolderErrDiskFull:
        return QSTGetText(QSTText("DIAL", "FEdf"));
    case kTvFileErrAccessDenied:
    case kTvFolderErrAccessDenied:
    case kTvErrAccessDenied:
        return QSTGetText(QSTText("DIAL", "FEac"));
    case kTvFileErrWriteProtected:
        return QSTGetText(QSTText("DIAL", "FErp"));
    case kTvFileErrNotFound:
    case kTvFolderErrNotFound:
        return QSTGetText(QSTText("DIAL", "FEnf"));
    case kTvFileErrTooLarge:
        return QSTGetText(QSTText("DIAL", "FEbg"));
    case kTvFileErrIsFolder:
        return QSTGetText(QSTText("DIAL", "FEdr"));
    case kTvFileErrReadFault:
    case kTvFileErrWriteFault:
    case kTvFileErrCorrupt:
    case kTvFolderErrReadFault:
    case kTvFolderErrWriteFault:
        return QSTGetText(QSTText("DIAL", "FEio"));
    case kTvFileErrBadName:
        return BadNameCause(path);
    default:
        return TvStringEx();
    }
}

TvStringEx QSTUtilityMessageWithCause(const TvStringEx& message, TvStatus status,
                                      const TvStringEx& path) {
    const TvStringEx cause = QSTUtilityFileFailureCause(status, path);
    if (cause.IsEmpty())
        return message;
    TvStringEx text(message);
    text.Append(" ").Append(cause);
    return text;
}

TvStatus QSTUtilityNotAFileStatus(const TvStringEx& path) {
    switch (TvGetPathKind(path)) {
    case TvPathKind::kFolder:
        return kTvFileErrIsFolder;
    case TvPathKind::kLinkLoop:
    // Both kinds share one status. Nothing is lost for the user, because BadNameCause looks at the
    // path again and picks the sentence for a link loop or for another kind.
    case TvPathKind::kOther:
        return kTvFileErrBadName;
    case TvPathKind::kNoAccess:
        return kTvFileErrAccessDenied;
    default:
        return kTvOK;
    }
}
