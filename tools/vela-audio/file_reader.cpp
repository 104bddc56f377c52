// SPDX-License-Identifier: Apache-2.0
#include "file_reader.h"

#include <utility>

#include "stream_reader.h"
#include "tool_common.h"

namespace vela_tool {

// Opens an input by path or through a read function and hands out its payloads one by one. Both
// constructors create only the ByteSource and leave the rest to Start, which describes the stream
// and then builds the PayloadReader on that source and setup. Accessors answer from the setup or
// the source, while Next moves the reader on.
FileReader::FileReader(const std::string& path, const StreamOptions& options)
    : source_(std::make_unique<ByteSource>(path)) {
    Start(options);
}

FileReader::FileReader(std::string name, ByteSource::ReadFunction read, const StreamOptions& options)
    : source_(std::make_unique<ByteSource>(std::move(name), std::move(read))) {
    Start(options);
}

// Defaulted here because the header only forward-declares StreamSetup and PayloadReader, and
// unique_ptr needs complete types to delete them.
FileReader::~FileReader() = default;

void FileReader::Start(const StreamOptions& options) {
    setup_ = std::make_unique<StreamSetup>(DescribeStream(options, *source_));
    reader_ = std::make_unique<PayloadReader>(*source_, *setup_);
    int32_t type = 0;
    // Only a type whose description gives back this stream names it.
    if (AnnouncedPacketType(setup_->record, type)) {
        AudioCodecInfo back;
        GetAudioCodecInfoByPacketType(static_cast<PacketType::kEnum>(type), &back);
        // On a mismatch packetType_ stays 0, which callers read as no type.
        if (back.codecType == setup_->record.codecType && back.sampleRate == setup_->record.sampleRate &&
            back.channels == setup_->record.channels) {
            packetType_ = type;
        }
    }
}

const AudioCodecInfo& FileReader::Record() const { return setup_->record; }
int32_t FileReader::PacketType() const { return packetType_; }
const std::string& FileReader::Container() const { return setup_->container; }
const std::vector<std::string>& FileReader::Notes() const { return setup_->notes; }
const std::vector<std::string>& FileReader::Warnings() const { return setup_->warnings; }
int FileReader::HeaderSampleChannels() const {
    // Any channel count other than 2 is treated as one header sample.
    return setup_->cut.headerSamples ? (setup_->record.channels == 2 ? 2 : 1) : 0;
}
int FileReader::ContainerChannels() const { return setup_->containerChannels; }
uint64_t FileReader::DeclaredDataBytes() const { return setup_->checkLength ? setup_->dataLimit : 0; }
uint64_t FileReader::Offset() const { return source_->Offset(); }
uint64_t FileReader::KnownSize() const { return source_->KnownSize(); }
const std::string& FileReader::Name() const { return source_->Name(); }

bool FileReader::Next(Payload& payload) {
    const PayloadReader::Piece piece = reader_->Next();
    if (piece.kind == PayloadReader::Kind::kEnd) return false;
    payload.data = piece.data;
    payload.size = piece.size;
    payload.offset = piece.offset;
    // An ordinary payload leaves both skipped and tag false.
    payload.skipped = piece.kind == PayloadReader::Kind::kUnframed;
    payload.tag = piece.kind == PayloadReader::Kind::kTag;
    payload.complete = piece.complete;
    return true;
}

}  // namespace vela_tool
