// quorvex inspect FILE: one recording data file through the library's strict reader.
#include <quorvex/meta_data_file.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <memory>
#include <string>

#include "cli_context.h"
#include "commands.h"
#include "time_text.h"

namespace qcli {

namespace {

// The parser fills this and the callback reads it; the shared pointer keeps it alive between the
// two.
struct SDataFileOptions {
    std::string path;
    bool frames = false;
};

// Names the object block types this command knows; any other type prints "-".
const char* KindOf(uint16_t blockType) {
    switch (blockType) {
        case 0x1001:
            return "moving";
        case 0x1002:
            return "unattended";
        case 0x1003:
            return "removed";
        default:
            return "-";
    }
}

void PrintFrame(CQuorvex& quorvex, int k, META_DATA& frame) {
    std::printf("#%-5d recv %s  cam %s  stamp %-10u %5d bytes", k,
                CTimeText::Format(frame.m_recvTime).c_str(),
                frame.m_camTime != 0 ? CTimeText::Format(frame.m_camTime).c_str() : "-",
                frame.m_timeStamp, frame.m_dataSize);
    // A frame with no data is listed as the end of a recording and is not decoded.
    if (frame.m_dataSize == 0) {
        std::printf("  end of a recording\n");
        return;
    }
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t type = 0;
    if (!CMetaDataFile::GetFrameGrid(frame, &width, &height, &type)) {
        std::printf("  no object block\n");
        return;
    }
    SDwbMetaObjectsInFrame* decoded = nullptr;
    // The object count is printed from the returned list whatever the call returned, but boxes are
    // listed only when the call succeeded.
    const bool ok = quorvex.GetMetaObjInFrame(1, frame, false, 0, &decoded);
    std::printf("  %s grid %ux%u", KindOf(type), width, height);
    if (decoded == nullptr || decoded->m_pList == nullptr) {
        std::printf("\n");
        return;
    }
    const SDwbMetaObjectList& list = decoded->m_pList[0];
    const uint32_t n = ok ? list.m_numObject : 0;
    std::printf("  %u object%s", list.m_numObject, list.m_numObject == 1 ? "" : "s");
    // At most kMetaMaxObjects boxes are listed, even when the count is larger.
    for (uint32_t i = 0; i < n && i < kMetaMaxObjects; ++i) {
        const SHaqMetaBinaryObjectData& o = list.m_pObject[i];
        std::printf(" %u[%u,%u-%u,%u]", o.m_objectId, o.m_boxX1, o.m_boxY1, o.m_boxX2, o.m_boxY2);
    }
    std::printf("\n");
}

int RunDataFileCheck(CCliContext& context, const SDataFileOptions& o) {
    std::string error;
    if (!context.OpenLog(&error)) {
        return Fail(error);
    }
    CMetaDataFile file;
    const int rc = file.Open(o.path.c_str());
    if (rc != QVX_OK) {
        // A missing file is told apart from one that opens but fails the strict checks. The second
        // case also shows the reader's own problem text.
        if (rc == QVX_ERR_FILE_NOT_FOUND) {
            return Fail(o.path + ": cannot be opened (" + CodeText(rc) + ")");
        }
        return Fail(o.path + ": not a sound data file: " + file.Problem() + " (" + CodeText(rc) +
                    ")");
    }
    std::printf("%s: sound data file, %d frame%s, %lld bytes\n", o.path.c_str(), file.Count(),
                file.Count() == 1 ? "" : "s", static_cast<long long>(file.FileSize()));
    if (file.Count() > 0) {
        std::printf("  received %s .. %s\n", CTimeText::Format(file.FirstTime()).c_str(),
                    CTimeText::Format(file.LastTime()).c_str());
    }
    // Bytes after the last whole frame are reported, but they do not make the check fail.
    if (file.TailBytes() > 0) {
        std::printf(
            "  %lld bytes after the last counted frame: a frame whose write was cut "
            "short, not counted\n",
            static_cast<long long>(file.TailBytes()));
    }
    int objects = 0;
    int frames = 0;
    for (int k = 0; k < file.Count(); ++k) {
        META_DATA frame{};
        const int r = file.ReadFrame(k, &frame);
        // The first frame that cannot be read ends the check with failure; frames already listed
        // stay printed.
        if (r != QVX_OK) {
            return Fail(o.path + ": frame " + std::to_string(k) + " cannot be read (" +
                        CodeText(r) + ")");
        }
        if (o.frames) {
            PrintFrame(context.Quorvex(), k, frame);
        }
        uint16_t type = 0;
        // Only frames with an object block are counted, and their objects are added only when
        // decoding succeeds.
        if (CMetaDataFile::GetFrameGrid(frame, nullptr, nullptr, &type)) {
            ++frames;
            SDwbMetaObjectsInFrame* decoded = nullptr;
            if (context.Quorvex().GetMetaObjInFrame(1, frame, false, 0, &decoded) &&
                decoded != nullptr) {
                objects += static_cast<int>(decoded->m_pList[0].m_numObject);
            }
        }
    }
    std::printf("  %d frame%s with an object block, %d object record%s\n", frames,
                frames == 1 ? "" : "s", objects, objects == 1 ? "" : "s");
    return kExitOk;
}

}  // namespace

void AddDataFileCommand(CLI::App& app, CCliContext& context) {
    auto o = std::make_shared<SDataFileOptions>();
    CLI::App* sub =
        app.add_subcommand("inspect", "check a recording data file strictly and summarise it");
    sub->add_option("FILE", o->path, "a data file (*.mta)")->required();
    sub->add_flag("--frames", o->frames, "list every frame with its objects");
    // The callback captures the context by reference, so the context must outlive the parser's
    // run.
    sub->callback([&context, o]() { context.exitCode = RunDataFileCheck(context, *o); });
}

}  // namespace qcli
