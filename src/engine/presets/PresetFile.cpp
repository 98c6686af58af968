/*
 * Turns presets into files and back. On the way out, the compound's live parameters and module
 * states become an XML document in memory, and any block of bytes reaches the disk through a
 * temporary file that is renamed over the target. On the way in, the compound's algorithm version
 * selects a text reader or the XML reader, and the result is handed over only if its algorithm
 * name matches the compound. The functions share no state: each works on its arguments alone, and
 * problems with files are reported through return values and log lines.
 */
#include "engine/presets/PresetFile.h"

#include "engine/graph/CompoundModule.h"
#include "engine/params/ADspParam.h"
#include "engine/presets/CmPreset.h"
#include "engine/presets/LegacyPresetText.h"
#include "platform/Log.h"
#include "platform/NumberText.h"
#include "platform/XmlText.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace
{
/** Texts this short cannot hold a preset document and are taken as an empty preset. */
constexpr int shortestDocument = 10;

/** The writer's format: declaration, CR LF, two-space indentation, wrap past 1000 characters. */
juce::XmlElement::TextFormat presetTextFormat()
{
    juce::XmlElement::TextFormat format;
    format.newLineChars = "\r\n";
    format.lineWrapLength = 1000;
    return format;
}

/** A whole-number attribute as C's atoi reads it: 0 when it does not start with a number. */
int intAttribute (const juce::XmlElement& element, const char* name)
{
    return platform::parseInt (element.getStringAttribute (name)).value_or (0);
}

// Accepts null, so the result of a failed parse can be passed in directly.
bool isElement (const juce::XmlElement* element, const char* tagName)
{
    return element != nullptr && element->getTagName() == tagName;
}

std::filesystem::path toPath (const juce::File& file)
{
    return std::filesystem::path (file.getFullPathName().toStdString());
}

/**
    Creates the file (it must not exist) and writes all the bytes to the disk. False, with a log
    line, when it cannot be created or any write, the sync or the close fails; the file may then
    exist with part of the bytes.
*/
bool writeNewFile (const juce::File& file, const void* data, size_t numBytes)
{
    const auto path = file.getFullPathName();
    // O_EXCL makes the call fail if the name is already taken, so an existing file is never
    // overwritten here. The process's umask narrows the 0666 permissions, and O_CLOEXEC keeps the
    // descriptor out of programs started meanwhile.
    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

    // Reads errno when called, so it has to run before any other system call, close() included,
    // can change it.
    auto fail = [&path] (const char* step)
    {
        platform::log ("Cannot write " + path + ": " + step + " failed: " + juce::String (std::strerror (errno)));
        return false;
    };

    if (fd < 0)
        return fail ("create");

    auto* bytes = static_cast<const char*> (data);
    size_t remaining = numBytes;

    // write() may take fewer bytes than asked. If 4096 of 10000 go out, the pointer moves on by
    // 4096 and the next round offers the remaining 5904.
    while (remaining > 0)
    {
        const auto written = ::write (fd, bytes, remaining);

        if (written < 0 && errno == EINTR)
            continue;

        // A result of 0 counts as a failure too; otherwise the loop could spin without progress.
        if (written <= 0)
        {
            const auto result = fail ("write");
            ::close (fd);
            return result;
        }

        bytes += written;
        remaining -= static_cast<size_t> (written);
    }

    // The data has to be on the disk before the caller renames the file; otherwise a power cut
    // could leave the final name on incomplete contents.
    if (::fsync (fd) != 0)
    {
        const auto result = fail ("sync");
        ::close (fd);
        return result;
    }

    // close() can still report a delayed write error. The descriptor is not closed again after a
    // failure, since its number may already belong to another file.
    if (::close (fd) != 0)
        return fail ("close");

    return true;
}
} // namespace

//==============================================================================
juce::MemoryBlock writePresetXml (CompoundModule& compound, const CmPreset& preset)
{
    juce::XmlElement document ("FenwoldPreset");
    document.setAttribute ("product", compound.getProductName());
    document.setAttribute ("major", compound.getVersionMajor());
    document.setAttribute ("minor", compound.getVersionMinor());
    document.setAttribute ("patch", compound.getVersionPatch());
    document.setAttribute ("name", preset.getName());
    document.setAttribute ("algoname", preset.getAlgorithmName());

    // A raw pointer until prependChildElement() below hands it to the document, which then deletes
    // it.
    auto* params = new juce::XmlElement ("Params");

    // Presets address the parameters published at the top of the engine.
    auto* root = compound.getRoot();

    // The values come from the live parameters, not from those stored in the preset, which
    // supplies only the two names.
    for (auto* param : root->getParams())
    {
        const auto value = param->getValue();

        // A value of 0 (or NaN) is left out: applying the preset sets missing parameters to 0.
        if (param->getName() != CmPreset::crossfadeName && !(value < 0.0f || value > 0.0f))
            continue;

        auto* element = params->createNewChildElement ("Param");
        element->setAttribute ("nm", param->getName());
        element->setAttribute ("v", platform::formatSignificant (static_cast<double> (value), 6));
        // The cast to a signed byte writes 255 as -1, while 0 to 127 stay as they are. The channel
        // is treated the same way, but the NRPN number keeps its full range.
        element->setAttribute ("cc", static_cast<int> (static_cast<std::int8_t> (param->getMidiCc())));
        element->setAttribute ("nrpn", static_cast<int> (param->getNrpn()));
        element->setAttribute ("ch", static_cast<int> (static_cast<std::int8_t> (param->getMidiChannel())));
    }

    // Attached before the modules add their elements: readPresetXml() takes the first Params
    // child, so this one must come first.
    document.prependChildElement (params);
    compound.writeState (document);

    juce::MemoryOutputStream text;
    document.writeTo (text, presetTextFormat());
    // The block's size includes this NUL, so savePreset() passes one byte less to the file.
    text.writeByte (0);
    return text.getMemoryBlock();
}

//==============================================================================
std::unique_ptr<CmPreset> readPresetXml (const juce::String& text, int length)
{
    // A negative length counts as 0, and one past the end of the text stops at its end.
    const auto considered = text.substring (0, juce::jmax (0, length));

    auto preset = std::make_unique<CmPreset> ("Current");
    preset->setStateXml (considered);

    // Returns before the Crossfade default is added, so this preset has no parameters at all.
    if (considered.length() < shortestDocument)
        return preset;

    const auto document = xmltext::parse (considered);

    // Null tells readPresetFile() to try the text form instead.
    if (document == nullptr)
        return nullptr;

    // A document with another root still gives its parameters, under the default names.
    if (isElement (document.get(), "FenwoldPreset"))
    {
        // A missing attribute reads as an empty string, so a FenwoldPreset root without a name
        // replaces "Current" with an empty name.
        preset->setName (document->getStringAttribute ("name"));
        preset->setAlgorithmName (document->getStringAttribute ("algoname"));
    }

    bool crossfadeSeen = false;
    const juce::XmlElement* params = nullptr;

    for (auto* child : document->getChildIterator())
    {
        if (isElement (child, "Params"))
        {
            params = child;
            break;
        }
    }

    if (params != nullptr)
    {
        for (auto* element : params->getChildIterator())
        {
            if (!isElement (element, "Param") || !element->hasAttribute ("nm"))
                continue;

            const auto name = element->getStringAttribute ("nm");

            // Noted before the check for the other attributes: an incomplete Crossfade element
            // adds no parameter, yet still keeps the default from being added.
            if (name == CmPreset::crossfadeName)
                crossfadeSeen = true;

            if (!(element->hasAttribute ("v") && element->hasAttribute ("cc") && element->hasAttribute ("ch") &&
                  element->hasAttribute ("nrpn")))
                continue;

            const auto value = platform::parseDouble (element->getStringAttribute ("v")).value_or (0.0);
            preset->addParam (name, static_cast<float> (value), intAttribute (*element, "ch"),
                              intAttribute (*element, "cc"), intAttribute (*element, "nrpn"));
        }
    }

    // A cc of 255 and an NRPN of -1 are also what PresetStore::applyPreset() assigns to parameters
    // a preset lacks.
    if (!crossfadeSeen)
        preset->addParam (CmPreset::crossfadeName, 0.0f, 255, 255, -1);

    return preset;
}

std::unique_ptr<CmPreset> readPresetXml (const juce::String& text)
{
    return readPresetXml (text, text.length());
}

//==============================================================================
bool readPresetFile (const CompoundModule& compound, const juce::String& path, std::unique_ptr<CmPreset>& out)
{
    if (path.isEmpty())
        return false;

    // A relative path is resolved against the working directory; an absolute one is taken as it
    // is.
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (path));

    if (!file.existsAsFile())
        return false;

    juce::MemoryBlock bytes;

    if (!file.loadFileAsData (bytes))
    {
        platform::log ("Preset " + path + ": cannot be read");
        return false;
    }

    const auto algorithmVersion = compound.getAlgorithmVersion();
    std::unique_ptr<CmPreset> preset;

    if (algorithmVersion <= presetForms::lastTextV10Version)
    {
        preset = readPresetTextV10 (bytes.getData(), bytes.getSize());
    }
    else if (algorithmVersion < presetForms::firstXmlVersion)
    {
        preset = readPresetTextV11 (bytes.getData(), bytes.getSize());
    }
    else
    {
        // The file may end with a NUL (older writers put one there); the text stops before it.
        const auto text = juce::String::createStringFromData (bytes.getData(), static_cast<int> (bytes.getSize()));
        preset = readPresetXml (text, text.length());

        if (preset == nullptr)
        {
            // Files from before the XML form are texts of the version-10 form.
            platform::log ("Preset " + path + ": not an XML preset document; read as a text preset");
            const auto* data = static_cast<const char*> (bytes.getData());
            // The text reader gets the raw bytes, so a UTF-8 byte order mark is skipped here: a
            // 100-byte file that starts with one is passed on as 97 bytes from offset 3. The size
            // is tested first, so memcmp() never reads past a shorter file.
            const size_t bom = bytes.getSize() >= 3 && std::memcmp (data, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
            preset = readPresetTextV10 (data + bom, bytes.getSize() - bom);
        }
    }

    // An XML document with another root has an empty algorithm name, so it is refused here unless
    // the module's name is empty too.
    if (preset->getAlgorithmName() != compound.getModuleName())
    {
        // An XML preset keeps its document as state text, so a mismatch there is refused without a
        // log line.
        if (preset->getStateXml().isEmpty())
            platform::log ("Preset " + path + ": a text preset of the algorithm \"" + preset->getAlgorithmName() +
                           "\", not of \"" + compound.getModuleName() + "\"; refused");

        return false;
    }

    out = std::move (preset);
    return true;
}

//==============================================================================
bool replaceFileWithBytes (const juce::File& file, const void* data, size_t numBytes)
{
    const auto folder = file.getParentDirectory();

    if (!folder.isDirectory())
    {
        platform::log ("Cannot write " + file.getFullPathName() + ": its folder does not exist");
        return false;
    }

    // Hidden and without the file's extension, so that a scan of the folder never lists it.
    const auto temporary = folder.getNonexistentChildFile (
        "." + file.getFileName() + "." + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()), ".tmp",
        false);

    if (!writeNewFile (temporary, data, numBytes))
    {
        // A failed write may have left a partial file behind.
        temporary.deleteFile();
        return false;
    }

    // On POSIX the rename swaps the target in one step, so a reader sees either the old file or
    // the new one. The error_code overload reports failure without throwing.
    std::error_code error;
    std::filesystem::rename (toPath (temporary), toPath (file), error);

    if (!error)
        return true;

    platform::log ("Cannot replace " + file.getFullPathName() + ": " + juce::String (error.message()));
    temporary.deleteFile();
    return false;
}
