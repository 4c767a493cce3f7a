#ifndef QUORVEX_TOOLS_QUORVEX_RECORD_OPTIONS_H
#define QUORVEX_TOOLS_QUORVEX_RECORD_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include "frame_analysis.h"

namespace qcli {

class CCliContext;

// quorvex record: a camera's metadata stream recorded for a while.
struct SRecordOptions {
    std::string db;
    std::string camera;  // HOST:PORT
    std::string user = "admin";
    std::string password = "admin";
    std::string digestUser;  // empty: the Basic ones
    std::string digestPassword;
    std::string streamPath =
        "/metadata.cgi?format=binary&package=obj&time=on&ptzpos=on&sinterval=5";
    std::string device = "Cam1";
    long deviceId = 1;
    long storageId = 1;
    std::string root = "recordings";
    double seconds = 60;  // 0: until Ctrl-C
    long preAlarm = 0;
    unsigned timeout = 10;
    std::string rulesFile;
    int package = -1;
    bool quiet = false;  // no running status line
};

struct SRecordResult {
    int64_t streamStart = 0;  // seconds since 1970, host clock
    int64_t end = 0;
    long framesReceived = 0;
    long framesRecorded = 0;  // counted in the files afterwards
    std::vector<SFoundAlert> alerts;
    bool interrupted = false;
};

int RunRecord(CCliContext& context, const SRecordOptions& options, SRecordResult* result);

}  // namespace qcli

#endif  // QUORVEX_TOOLS_QUORVEX_RECORD_OPTIONS_H
