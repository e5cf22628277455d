#include "app/QSTUtilityVerboseTrace.h"

#include <cstdio>

#include "support/TvModuleVersion.h"
#include "support/TvTrace.h"
#include "support/TvTraceSinkStream.h"
#include "support/TvVersion.h"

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
    // The version as --version, the splash and the About box write it.
    TraceFormat(kTvTraceNormal, "%s %s: verbose trace on standard error\n",
                program ? program : "Tavrin QST Control",
                FormatVersion(GetModuleVersion(), kTvVersionDropZeroBuildNoLetter).CStr());
}

bool QSTUtilityStartVerboseTraceIfAsked(int argc, const char* const* argv, const char* program) {
    if (!QSTUtilityHasVerboseOption(argc, argv))
        return false;
    QSTUtilityStartVerboseTrace(program);
    return true;
}
