#pragma once
// What the tools that read levels and meshes without a window need: a GL
// driver that reports nothing (meshes stay on the CPU) and a file source that
// serves every material as a plain one, so that no material builds shader
// programs or uploads textures. Everything else is read from disk.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "core/ArchiveStream.h"
#include "core/Stream.h"
#include "render/GLCaps.h"
#include "render/Texture.h"

namespace tools {

class NoDriver final : public zv::GLDriverInfo {
public:
    std::string readString(zv::GLString) override { return {}; }
    float readMaxTextureAnisotropy() override { return 0.0f; }
};

class PlainMaterialFiles final : public zv::StreamArchive {
public:
    bool take(const std::string& name, zv::ArchiveStream*& entry) override {
        std::string text = "MadeOf Wood\n";
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".mat") != 0) {
            std::ifstream in(name, std::ios::binary);
            if (!in)
                return false;
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[text.size() + 1]);
        std::copy(text.begin(), text.end(), bytes.get());
        entry = new zv::ArchiveStream(name, std::move(bytes), static_cast<std::int32_t>(text.size()));
        return true;
    }
    void addFile(zv::FileReadStream&) override {}
};

// Installs both for the life of the object, and holds back every texture
// upload (the textures other objects load themselves, trees' bark and
// leaves among them, stay images).
class NoWindow {
public:
    NoWindow() {
        zv::setGLDriverInfo(&mDriver);
        zv::setStreamReadArchive(&mFiles);
        mResume = !zv::Texture::uploadsSuspended();
        zv::Texture::suspendUploads();
    }
    ~NoWindow() {
        if (mResume)
            zv::Texture::resumeUploads();
        zv::setStreamReadArchive(nullptr);
        zv::setGLDriverInfo(nullptr);
    }
    NoWindow(const NoWindow&) = delete;
    NoWindow& operator=(const NoWindow&) = delete;

private:
    NoDriver mDriver;
    PlainMaterialFiles mFiles;
    bool mResume = false;
};

} // namespace tools
