// SPDX-License-Identifier: GPL-3.0-or-later
#include "save/deep_save_volumes.h"

#include "fsrecovery/deep/deep_fat_rows.h"
#include "fsrecovery/deep/deep_fat_volumes.h"
#include "save/save_families.h"

namespace salvora {
namespace {

class DeepFatSaveVolumes final : public SaveVolumeSelector {
public:
    explicit DeepFatSaveVolumes(DeepSearchContext& context)
        : m_volumes(context.volumes), m_selection(context.tables, context.volumes, context.deep) {}

    // A folder's Cluster0Start picks the volume first. Failing that, the FileSys cell's value plus
    // one is loaded as the volume row. With neither, the selection stays as it was. In every case
    // the selected parameters and type are then copied into the save context.
    void selectVolume(std::optional<std::uint64_t> folderCluster0Start, const FileListRow& row,
                      SaveContext& save) override {
        if (folderCluster0Start)
            m_selection.SelectVolumeByCluster0Start(*folderCluster0Start);
        else if (!row.cells[file_list::FileSys].empty())
            m_selection.LoadVolumeRow(deep::cellValue(row.cells[file_list::FileSys]) + 1);
        save.params = m_volumes.volumeParameters;
        save.fileSystem = m_volumes.partType;
    }

private:
    VolumeState& m_volumes;
    deep::DeepFatVolumes m_selection;
};

} // namespace

std::unique_ptr<SaveVolumeSelector> DeepSearchVolumeRows(DeepSearchContext& context) {
    // A throwaway DeepFatVolumes is built only to ask active(); the selector builds its own.
    if (!deep::DeepFatVolumes(context.tables, context.volumes, context.deep).active())
        return nullptr;
    return std::make_unique<DeepFatSaveVolumes>(context);
}

std::unique_ptr<SaveVolumeSelector> DeepSearchSaveVolumes(DeepSearchContext& context) {
    // The choice of selector is left to the file system's save family.
    return saveFamilyOf(context.fileSystem).deepSearchVolumes(context);
}

} // namespace salvora
