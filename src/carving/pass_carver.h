// SPDX-License-Identifier: GPL-3.0-or-later
// One pass of a carving scan over the chunks as they are read: the sector positions matched against the
// pass's type list, the hits whose headers can belong to their type, and the one file being carved, which
// ends at the earlier of its own end (when its format is known) and where the signature rule ends it (the
// next hit, the size limit, the end of the pass).
//
// The primary pass hands each finished file on at once. When both passes share one read of the medium, the
// thorough pass keeps its finished files staged instead, and hands them on (numbered and named then) after
// the primary pass is done, so that both passes give the files, names and order that two reads would.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "carving/carving_state.h"
#include "carving/chunk_reader.h"
#include "carving/formats/carved_format.h"
#include "carving/pending_file.h"
#include "carving/staged_files.h"

namespace salvora {

class CarveView;
struct CarveScanOutcome;
struct CarveScanRequest;

// What the passes of one scan share.
struct CarveContext {
    CarvingState& state;
    const CarveScanRequest& request;
    CarveView& view;
    CarveScanOutcome& outcome;
    bool photo = false;

    std::atomic<bool>& stopFlag() const { return photo ? state.PhotoStop : state.SignatureStop; }
    bool stopRequested() const;
};

class PassCarver {
public:
    PassCarver(CarveContext& context, const TypeList& list, bool thoroughPass, bool staged);
    ~PassCarver();
    PassCarver(const PassCarver&) = delete;
    PassCarver& operator=(const PassCarver&) = delete;

    // How far past a sector start the pass's signatures reach.
    std::size_t reach() const { return m_reach; }

    // Looks at every sector position of the chunk just read, then adds the chunk's share to the file being
    // carved. False when a stop was asked for on the way.
    bool scanChunk(ChunkReader& reader);
    // The end of the pass: the file being carved is finished with what it has.
    void endPass();

    // The thorough pass leaves alone the sectors where the primary pass started a file: a second file there
    // would be the same file again ("BM" of the thorough list and the primary list's bitmap headers).
    void leaveAlonePrimaryFiles(const PassCarver& primary) { m_primary = &primary; }
    // The primary pass keeps where its files start for the thorough pass: all of them when the thorough pass
    // reads the range after it, else only the current chunk's.
    void keepFileStartsForLaterRead() { m_keepAllStarts = true; }
    bool startsFileAt(std::uint64_t sector) const;

    // Hits passed over because their header cannot belong to their type, by bare extension (upper case).
    const std::map<std::string, std::uint64_t>& passedOver() const { return m_passedOver; }

    // A staged pass, after the primary pass has finished: numbers, names and hands on its files in the order
    // they were found; onFile gets each one's first sector before it is handed on. A stop on the way drops
    // the rest.
    void announceStaged(const std::function<void(std::uint64_t firstSector)>& onFile);
    // A staged pass whose primary pass did not finish: its files are removed again.
    void discardStaged();

private:
    struct OffsetIndex {
        std::int32_t offset = 1;
        std::array<std::vector<std::uint32_t>, 256> byFirstByte;
    };

    void buildIndex();
    void matchAt(ChunkReader& reader, std::size_t position);
    bool signatureMatches(ChunkReader& reader, const FileType1& type, std::size_t index);
    void handleHit(ChunkReader& reader, std::size_t typeIndex, std::size_t position);
    void startFile(ChunkReader& reader, std::size_t typeIndex, std::size_t position);
    bool advancePending(ChunkReader& reader, std::size_t to);
    void accountChunkEnd(ChunkReader& reader);
    void cutPending();
    void finishPending();
    std::string nextFileName(const FileType1& type);
    std::string typeFolderFor(const std::string& bareExtension) const;
    void handOn(const std::string& extension, const std::string& name, const std::string& savedPath);
    void noteFailure(const std::string& path, int error);

    CarveContext& m_context;
    const TypeList& m_list;
    const bool m_thoroughPass;
    const bool m_staged;
    std::vector<OffsetIndex> m_offsets;
    std::vector<const CarvedFormat*> m_formats; // per type, nullptr when its structure is not followed
    std::size_t m_reach = 0;

    std::optional<PendingFile> m_pending;
    std::uint64_t m_photoFileNumber = 0;
    std::map<std::string, std::uint64_t> m_passedOver;
    StagedFiles m_stagedFiles;
    std::vector<std::string> m_stagingFolders; // folders made for staged files, to remove when discarded
    std::uint64_t m_stagedSerial = 0;
    const PassCarver* m_primary = nullptr;
    std::vector<std::uint64_t> m_fileStarts; // first sectors of this pass's files, ascending
    bool m_keepAllStarts = false;
};

} // namespace salvora
