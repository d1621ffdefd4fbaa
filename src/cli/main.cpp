// SPDX-License-Identifier: GPL-3.0-or-later
// salvora: the command-line front end to the recovery engines. The only file that includes CLI11.
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/attached_media.h"
#include "app/out_of_memory.h"
#include "app/session.h"
#include "cli/commands.h"
#include "storage/disk_service.h"
#include "storage/volume_space.h"

namespace {

// Printed as the footer of the top-level help. It is a raw string, so its quotes and line breaks
// appear exactly as written.
constexpr const char* kTargetHelp = R"(Targets:
  diskN      physical disk N as a whole (disk0, disk1, ...)
  diskN:P    partition P of disk N, numbered as in "Partition - P" of 'salvora list'
  L:         the logical drive with letter L (D:, E:, ...)
  L:Rn       the volume found inside drive L: as "Recognised n" (see find-partitions)

Media:
  Memory cards, card readers and USB sticks that report removable media are found by
  themselves (SD cards on mmcblk too); fixed disks, and USB hard disks that report fixed
  media, are never listed. A device is read directly when you may open it (root, or the
  group that owns /dev/sdX); otherwise the disk service udisks2 is asked for a read-only
  descriptor of it, and the system asks for a password once.
  --image FILE         attach a whole-disk image (a card or stick image made with dd) as a
                       removable physical disk; its partitions also appear as logical drives
  --volume-image FILE  attach the image of one volume as a removable logical drive
  --map MAPFILE        read the one attached image through this map of what could not be
                       copied off the card (without it, FILE.map beside the image is used
                       when there is one): files over those sectors are named as damaged
  Both may be repeated and may stand before or after the command name.
  Disk numbers: attached disk images come first, Disk0, Disk1, ... in the order given;
  then the system's disks in name order (sda, sdb, ..., mmcblk0, ...). A disk that is
  not listed (fixed media, a card-reader slot without a card) still uses up its number,
  so a card keeps its number while other slots change. At most 25 disks are examined.
  Drive letters go from D: upward, first to the volumes of the listed disks in disk
  order, then to the volume images. Images and devices are only ever read.

Examples:
  salvora --image card.img list
  salvora --image card.img params disk0:1
  salvora params E: --volume-image sdcard-partition.img --json
  salvora --no-devices --image card.img list --mode photo)";

// The footer of find-partitions' own help. It is shown with --help on that command, not at the top
// level.
constexpr const char* kFindPartitionsHelp =
    R"(A disk (diskN) is searched cylinder by cylinder, as a disk laid out in 255 heads by 63
sectors: the first sector of head 1 and of head 0 of every cylinder is read, and every FAT16,
FAT32 or NTFS boot sector found there that is not listed yet becomes a new partition of the
disk, numbered after its listed ones. A partition that starts elsewhere is not found. When
the disk is left without any partition, the whole disk is offered as partition 1.
A logical drive (L:) is searched sector by sector for NTFS and FAT16 volumes inside it; each
new one becomes a "Recognised" node under the drive.
Each find is printed with its label, file system, first sector and end sector (the first
sector after it), and the target that selects it: disk0:2, or E:R1 for the first volume
found inside drive E: (a command given E:R1 searches the drive itself). The commands that
take a target (params, basic, ...) list disks as the Basic and Deep Search windows do, which
search disks without any partition by themselves, so a card whose partition table was
wiped is reached as disk0:1, disk0:2, ... there too. Partitions found on a disk that still
has partitions are known to this command's run only.
Ctrl+C stops the search between two finds and prints what was found.)";

// The footer of the image command's help. It is shown only with 'salvora image --help'.
constexpr const char* kImageHelp =
    R"(Copy a card to an image first when it is failing: it drops out of the reader, reads
slowly, or the camera said "card error". Every read of a dying card may be one of its
last; the image is read as often as needed afterwards (salvora --image FILE ...).
The readable areas are copied first in large reads, skipping ahead past bad runs; then
the failed areas are narrowed down and read sector by sector. What could not be read is
zeros in the image, and the map (GNU ddrescue's mapfile format, FILE.map unless --map
says otherwise) names it. Ctrl+C stops with the map saved. The same command again goes
on where it stopped and tries each unreadable sector once more. The searches of an image
with its map beside it name the files over unreadable sectors as damaged.
The image is never written onto the card itself.)";

// The command as typed, for the header of a map.
std::string commandLineOf(int argc, char** argv) {
    // Joins the arguments with single spaces and adds no quoting, so an argument that holds a
    // space cannot be told apart from two arguments. For example {"salvora", "image", "disk0"}
    // gives "salvora image disk0".
    std::string text;
    for (int i = 0; i < argc; ++i)
        text += (i ? " " : "") + std::string(argv[i]);
    return text;
}

// What every command that ends with a folder tree offers: print it, list a folder, JSON, save, open.
void addFoundItemsOptions(CLI::App* command, salvora::cli::FoundItemsOptions& options,
                          std::vector<std::string>& saveArguments) {
    // CLI11 keeps references to the fields of options. The caller's options object must therefore
    // outlive the parse and be read only after it.
    command
        ->add_option("--ls", options.listPath,
                     "List the files of one folder (\"/\" is Root), as the file list shows them")
        ->type_name("PATH");
    command->add_flag("--json", options.json, "Print every folder (path, deleted) as JSON for scripts");
    command->add_flag("--files", options.files, "With --json: also every file of every folder");
    // expected(1, -1) takes one value or more, so --save needs at least the folder. The values
    // stay raw in saveArguments until takeSaveArguments splits them after the parse.
    command
        ->add_option("--save", saveArguments,
                     "Save into DIR everything found, or only the folders and files named after it "
                     "(paths as the tree shows them, e.g. /DCIM/100PHOTO)")
        ->type_name("DIR [PATH...]")
        ->expected(1, -1);
    // The member check rejects any other word at parse time, before the command runs.
    command
        ->add_option("--on-conflict", options.onConflict,
                     "When a saved file already exists: ask (on the terminal), overwrite, skip or rename")
        ->check(CLI::IsMember({"ask", "overwrite", "skip", "rename"}));
    command
        ->add_option("--open", options.openPath,
                     "Copy one file (e.g. /DCIM/IMG_0001.JPG) into a private temporary folder and open it "
                     "with the desktop's application for its type")
        ->type_name("FILE");
}

// --save DIR [PATH...]: the destination, then the paths to save.
void takeSaveArguments(const std::vector<std::string>& saveArguments,
                       salvora::cli::FoundItemsOptions& options) {
    // Without --save the options are left as they are.
    if (saveArguments.empty())
        return;
    // The first value is the folder and the rest are tree paths. For example {"out", "/DCIM",
    // "/X.JPG"} gives the destination "out" and the paths "/DCIM" and "/X.JPG". A lone "out"
    // leaves savePaths empty.
    options.saveDestination = saveArguments.front();
    options.savePaths.assign(saveArguments.begin() + 1, saveArguments.end());
}

// Any name not matched below gives Basic, which covers "basic". --mode is checked against the five
// names before this is called.
salvora::SearchMode parseMode(const std::string& name) {
    using salvora::SearchMode;
    if (name == "deep")
        return SearchMode::Deep;
    if (name == "photo")
        return SearchMode::Photo;
    if (name == "video")
        return SearchMode::Video;
    if (name == "signature")
        return SearchMode::Signature;
    return SearchMode::Basic;
}

// Binds every option to a local, parses, builds the session from the attached images and devices,
// then hands it to the one command that was parsed.
int run(int argc, char** argv) {
    using namespace salvora;
    CLI::App app{"salvora - recover files and folders from memory cards and USB storage", "salvora"};
    // SALVORA_VERSION comes from the build; it is not defined in this file.
    app.set_version_flag("--version", std::string("salvora ") + SALVORA_VERSION);
    app.footer(kTargetHelp);
    // Exactly one subcommand must be given. The dispatch at the end relies on this to treat params
    // as the only case left.
    app.require_subcommand(1);

    std::vector<std::string> diskImages;
    std::vector<std::string> volumeImages;
    // take_all keeps the values of every --image given, so repeating the option adds images
    // instead of replacing them. Their order is the order of the disk numbers.
    app.add_option("--image", diskImages, "Attach a whole-disk image as a removable physical disk")
        ->type_name("FILE")
        ->take_all();
    app.add_option("--volume-image", volumeImages, "Attach a volume image as a removable logical drive")
        ->type_name("FILE")
        ->take_all();
    // A single map path, applied to the attached image.
    std::string attachedMap;
    app.add_option("--map", attachedMap,
                   "The map of the attached image (default: FILE.map beside it, when there is one)")
        ->type_name("MAPFILE");
    // Passed unchanged to attachImages for every attached disk image.
    std::string imageBus = "UNKNOWN";
    app.add_option("--image-bus", imageBus, "Bus type that attached disk images report (default UNKNOWN)")
        ->type_name("NAME");
    // When set, the system paths and the disk service are never filled in, so only images are
    // sources.
    bool noDevices = false;
    app.add_flag("--no-devices", noDevices, "Do not look for removable devices; use attached images only");
    // When left empty, it is still passed to SystemPaths as it is.
    std::string systemRoot;
    app.add_option("--system-root", systemRoot,
                   "Look for devices below DIR (its sys/block, dev, run/udev and proc) instead of /")
        ->type_name("DIR");

    // json, mode and target are shared by list and params. This is harmless because only one
    // subcommand runs.
    bool json = false;
    std::string mode = "basic";
    std::string target;

    CLI::App* list =
        app.add_subcommand("list", "List the disks with their partitions, and the logical drives");
    list->add_flag("--json", json, "Print JSON for scripts");
    list->add_option("--mode", mode, "List as this mode's window does (which disks count as partitionless)")
        ->check(CLI::IsMember({"basic", "deep", "photo", "video", "signature"}));
    // fallthrough lets the top-level options such as --image and --map stand after the command
    // name as well as before it.
    list->fallthrough();

    CLI::App* params = app.add_subcommand("params", "Print the parameters of the volume at TARGET");
    // The target stays a string here; it is interpreted by runParams.
    params->add_option("target", target, "diskN, diskN:P or L:")->required();
    params->add_flag("--json", json, "Print JSON for scripts");
    params->fallthrough();

    // The command's options bind straight into the struct that runBasic receives.
    cli::BasicOptions basicOptions;
    CLI::App* basic =
        app.add_subcommand("basic", "Run a Basic Search of the volume at TARGET and print its folder tree");
    basic->add_option("target", basicOptions.target, "diskN, diskN:P or L:")->required();
    // Each of basic, load-log and deep has its own vector for --save. After the parse, only the
    // vector of the command that ran is split into its options.
    std::vector<std::string> saveArguments;
    addFoundItemsOptions(basic, basicOptions, saveArguments);
    // Only basic and deep can write a log; load-log reads one.
    basic
        ->add_option("--save-log", basicOptions.saveLog,
                     "After the scan, write its recovery log (the index of what was found) to FILE, for "
                     "'salvora load-log'")
        ->type_name("FILE.SLV");
    basic->fallthrough();

    cli::LoadLogOptions loadLogOptions;
    std::vector<std::string> loadLogSaveArguments;
    CLI::App* loadLog = app.add_subcommand(
        "load-log",
        "Load the result of a Basic or Deep Search from its recovery log instead of scanning again");
    loadLog->add_option("log", loadLogOptions.logPath, "The recovery log (.SLV)")
        ->required()
        ->type_name("FILE");
    addFoundItemsOptions(loadLog, loadLogOptions, loadLogSaveArguments);
    bool answerYes = false;
    bool answerNo = false;
    // The --yes option is kept so that --no can exclude it.
    CLI::Option* yes =
        loadLog->add_flag("--yes", answerYes,
                          "Follow the medium when it is attached under another drive letter or disk number");
    // excludes makes giving both --yes and --no a parse error, so at most one of the two flags is
    // true afterwards.
    loadLog->add_flag("--no", answerNo, "Do not follow a medium that moved")->excludes(yes);
    loadLog->footer(
        "The medium the log was saved from must be attached as it was (the same --image or\n"
        "--volume-image, or the card in its reader). When it is found under another drive letter\n"
        "or disk number, the question is answered by --yes or --no, else on the terminal.");
    loadLog->fallthrough();

    cli::DeepOptions deepOptions;
    std::vector<std::string> deepSaveArguments;
    CLI::App* deep = app.add_subcommand(
        "deep",
        "Run a Deep Search of TARGET's sectors for FAT, exFAT or NTFS structures and print its folder tree");
    deep->add_option("target", deepOptions.target, "diskN, diskN:P or L:")->required();
    // The check accepts exactly these four spellings, case included.
    deep->add_option("--fs", deepOptions.fileSystem,
                     "The file system to search for: FAT16, FAT32, NTFS or exFAT")
        ->required()
        ->check(CLI::IsMember({"FAT16", "FAT32", "NTFS", "exFAT"}));
    // The range text is passed on unparsed; runDeep reads it.
    deep->add_option("--range", deepOptions.range, "Sectors to scan (default: the whole target)")
        ->type_name("START-END");
    addFoundItemsOptions(deep, deepOptions, deepSaveArguments);
    deep->add_option("--save-log", deepOptions.saveLog,
                     "After the scan, write its recovery log (the index of what was found) to FILE, for "
                     "'salvora load-log'")
        ->type_name("FILE.SLV");
    deep->fallthrough();

    // One struct serves photo, signature and video. The lambda captures it by reference, so all
    // three commands write into the same fields.
    cli::CarveOptions carveOptions;
    // The list of answers outlives the lambda's calls, so each IsMember check is built from the
    // same list.
    const std::vector<std::string> readErrorAnswers{"ask", "cancel", "retry", "retry-all"};
    auto addCarveOptions = [&](CLI::App* command) {
        // Unlike the other commands, the target is not marked required here, so a carve command
        // parses without one. What happens then is decided by runCarve.
        command->add_option("target", carveOptions.target, "diskN, diskN:P or L:");
        command->add_option("--out", carveOptions.out, "Folder in which the carved files are saved")
            ->type_name("DIR");
        command->add_option("--range", carveOptions.range, "Sectors to scan (default: the whole target)")
            ->type_name("START-END");
        // A flag that skips a pass, so the pass runs unless the flag is given.
        command->add_flag("--no-thorough", carveOptions.noThorough,
                          "Skip the Thorough Scanning Algorithm pass (files under Omitted)");
        command
            ->add_option("--on-read-error", carveOptions.onReadError,
                         "When the medium cannot be read: ask (on a terminal), cancel, retry, or retry-all")
            ->check(CLI::IsMember(readErrorAnswers));
        command->fallthrough();
    };
    CLI::App* photo =
        app.add_subcommand("photo", "Photo Search: carve pictures out of TARGET into --out DIR");
    addCarveOptions(photo);
    CLI::App* signature =
        app.add_subcommand("signature", "Signature Search: carve files of the chosen types out of TARGET");
    addCarveOptions(signature);
    CLI::App* video =
        app.add_subcommand("video", "Video Search: carve videos of the chosen types out of TARGET");
    addCarveOptions(video);
    // Only signature and video take --types and --list-types; photo has neither.
    for (CLI::App* command : {signature, video}) {
        command->add_option("--types", carveOptions.types, "Types to carve, e.g. JPG,PNG (default: all)")
            ->type_name("EXT,...");
        command->add_flag("--list-types", carveOptions.listTypes, "Print the types that can be chosen");
    }

    cli::FindPartitionsOptions findOptions;
    CLI::App* findPartitions = app.add_subcommand(
        "find-partitions", "Search a disk or a logical drive for lost partitions and print what is found");
    findPartitions->add_option("target", findOptions.target, "diskN or L:")->required();
    findPartitions->add_flag("--json", findOptions.json, "Print JSON for scripts");
    findPartitions->footer(kFindPartitionsHelp);
    findPartitions->fallthrough();

    cli::ImageOptions imageOptions;
    CLI::App* image = app.add_subcommand(
        "image",
        "Copy TARGET into an image file, the readable areas first, with a map of what could not be read");
    image->add_option("target", imageOptions.target, "diskN, diskN:P or L:")->required();
    image->add_option("--out", imageOptions.out, "The image file")->required()->type_name("FILE");
    image->add_option("--map", imageOptions.map, "Its map (default: FILE.map)")->type_name("MAPFILE");
    image->footer(kImageHelp);
    image->fallthrough();

    try {
        // In CLI11, --help and --version are also raised as ParseError. They end here too, and
        // app.exit prints them and returns a zero code; real errors give a nonzero code.
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }

    Session session;
    // The images are attached before any device is looked at. A failure stops the run before the
    // session has any source.
    auto sources = attachImages(diskImages, volumeImages, imageBus, attachedMap);
    if (!sources) {
        // The message carries the reason; the exit code is the same for every attach failure.
        std::cerr << "salvora: " << sources.error().message << "\n";
        return cli::kExitFailure;
    }
    // Moving the sources into the session replaces whatever it held. The system paths and disk
    // service are then added to these same sources.
    session.sources = std::move(*sources);
    // With --no-devices, system and diskService stay as attachImages left them.
    if (!noDevices) {
        session.sources.system = SystemPaths{systemRoot};
        session.sources.diskService = makeUdisksService();
    }
    // Set whatever --no-devices says.
    session.sources.computerName = ComputerName();

    // Every command writes its results to stdout and its messages and progress to stderr.
    cli::OutputStreams streams{std::cout, std::cerr};
    // Only one of these parsed() checks can be true, because exactly one subcommand is required.
    if (list->parsed())
        return cli::runList(session, json, parseMode(mode), streams);
    if (basic->parsed()) {
        // The split must happen after the parse, once the raw --save values exist.
        takeSaveArguments(saveArguments, basicOptions);
        return cli::runBasic(session, basicOptions, streams);
    }
    if (loadLog->parsed()) {
        takeSaveArguments(loadLogSaveArguments, loadLogOptions);
        // --yes sets the answer to true and --no sets it to false. When neither is given the
        // answer is left untouched, and the question is then asked on the terminal.
        if (answerYes || answerNo)
            loadLogOptions.answer = answerYes;
        return cli::runLoadLog(session, loadLogOptions, streams);
    }
    if (findPartitions->parsed())
        return cli::runFindPartitions(session, findOptions, streams);
    if (image->parsed()) {
        // The full command line is recorded so that it can go into the header of the map.
        imageOptions.commandLine = commandLineOf(argc, argv);
        return cli::runImage(session, imageOptions, streams);
    }
    if (deep->parsed()) {
        // Uses the deep command's own --save vector, not basic's.
        takeSaveArguments(deepSaveArguments, deepOptions);
        return cli::runDeep(session, deepOptions, streams);
    }
    // The three carve commands share carveOptions and differ only in the mode passed.
    if (photo->parsed())
        return cli::runCarve(session, CarveMode::Photo, carveOptions, streams);
    if (signature->parsed())
        return cli::runCarve(session, CarveMode::Signature, carveOptions, streams);
    if (video->parsed())
        return cli::runCarve(session, CarveMode::Video, carveOptions, streams);
    // Reached only when params was the command: the other nine subcommands have been tested above
    // and one subcommand is required.
    return cli::runParams(session, target, json, streams);
}

} // namespace

int main(int argc, char** argv) {
    // Called before run, so it is in force for all parsing and every command.
    salvora::EndOnUncaughtAllocationFailure();
    // A bad_alloc that leaves run is turned into a message and the failure code instead of ending
    // the process uncaught.
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::cerr << "salvora: " << salvora::kNotEnoughMemoryMessage << "\n";
        return salvora::cli::kExitFailure;
    }
}
