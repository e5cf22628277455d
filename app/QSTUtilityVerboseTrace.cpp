#include "app/QSTUtilityVerboseTrace.h"

#include <cstdio>

#include "support/TvTrace.h"
#include "support/TvTraceSinkStream.h"

bool QSTUtilityHasVerboseOption(int argc, const char* const* argv) {
    for (int i = 1; i < argc && argv != nullptr; ++i) {
        if (argv[i] != nullptr && kQSTUtilityVerboseOption == argv[i])
            return true;
    }
    return false;
}

void QSTUtilityStartVerboseTrace(const char* program) {
    // Never destroyed: a trace from a late destructor still finds it.
    static TvTraceSinkStream* sink = nullptr;
    if (sink != nullptr)
        return;
    sink = new TvTraceSinkStream(stderr);
    TvTraceAddSink(sink);
    TraceFormat(kTvTraceNormal, "%s %d.%d.%d.%d: verbose trace on standard error\n",
                program ? program : "Tavrin QST Control", QST_VERSION_MAJOR, QST_VERSION_MINOR,
                QST_VERSION_SUB, QST_VERSION_BUILD);
}

bool QSTUtilityStartVerboseTraceIfAsked(int argc, const char* const* argv, const char* program) {
    if (!QSTUtilityHasVerboseOption(argc, argv))
        return false;
    QSTUtilityStartVerboseTrace(program);
    return true;
}
