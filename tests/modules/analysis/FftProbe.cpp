// Runs the FFT routines, or the mono FFT module, on numbers read from a file, for the reference
// script (analysis_reference.py), which checks them against numpy and scipy:
//
//   fft-probe forward|inverse IN OUT     IN holds n complex values (re, im pairs of doubles), OUT gets the transform
//   fft-probe hann N OUT                 OUT gets the n-point window
//   fft-probe magnitude IN OUT           IN as for forward; OUT gets the n magnitudes (floats), then the returned power
//   fft-probe module SIZE IN OUT         IN holds float samples played through "In" in blocks of 64; OUT gets the
//                                        left result buffer's SIZE floats, then the number of completed blocks

#include "modules/analysis/FftModules.h"
#include "modules/analysis/FftRoutines.h"

#include "engine/core/ChangeCodes.h"
#include "engine/params/EnumParam.h"
#include "engine/pins/InputPinM.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
int fail (const juce::String& text)
{
    std::fprintf (stderr, "fft-probe: %s\n", text.toRawUTF8());
    return 1;
}

bool readAll (const juce::String& path, juce::MemoryBlock& data)
{
    return juce::File (path).loadFileAsData (data);
}

bool writeAll (const juce::String& path, const void* data, size_t size)
{
    juce::File file (path);
    file.deleteFile();
    return file.replaceWithData (data, size);
}

int transform (const juce::String& op, const juce::String& in, const juce::String& out)
{
    juce::MemoryBlock data;

    if (!readAll (in, data) || data.getSize() % (2 * sizeof (double)) != 0)
        return fail ("cannot read complex values from " + in);

    const int n = (int) (data.getSize() / (2 * sizeof (double)));
    const auto* values = static_cast<const double*> (data.getData());
    std::vector<double> re ((size_t) n), im ((size_t) n);

    for (int i = 0; i < n; ++i)
    {
        re[(size_t) i] = values[2 * i];
        im[(size_t) i] = values[2 * i + 1];
    }

    if (op == "magnitude")
    {
        std::vector<float> magnitudes ((size_t) n + 2);
        const double power = fftMagnitude (re.data(), im.data(), n, magnitudes.data());
        std::memcpy (magnitudes.data() + n, &power, sizeof (double));
        return writeAll (out, magnitudes.data(), (size_t) n * sizeof (float) + sizeof (double)) ? 0 : fail ("write");
    }

    if (!fftIsTransformLength (n))
        return fail ("not a power of two: " + juce::String (n));

    if (op == "forward")
        fftForward (re.data(), im.data(), n);
    else
        fftInverse (re.data(), im.data(), n);

    std::vector<double> result ((size_t) n * 2);

    for (int i = 0; i < n; ++i)
    {
        result[(size_t) (2 * i)] = re[(size_t) i];
        result[(size_t) (2 * i + 1)] = im[(size_t) i];
    }

    return writeAll (out, result.data(), result.size() * sizeof (double)) ? 0 : fail ("write");
}

int module (int size, const juce::String& in, const juce::String& out)
{
    juce::MemoryBlock data;

    if (!readAll (in, data) || data.getSize() % sizeof (float) != 0)
        return fail ("cannot read samples from " + in);

    FFTModule fft (158, "FFT", 48000.0, false, nullptr);
    auto* sizeParam = dynamic_cast<EnumParam*> (fft.findParam ("Sample Size"));
    const int index = sizeParam->indexOfText (juce::String (size));

    if (index < 0)
        return fail ("no size " + juce::String (size));

    sizeParam->setIndex (index, ChangeCode::valueChanged);
    fft.refreshParams();

    const int length = (int) (data.getSize() / sizeof (float));
    const auto* samples = static_cast<const float*> (data.getData());

    for (int start = 0; start < length; start += 64)
        fft.getInputPinsM()[0]->push (samples + start, std::min (64, length - start));

    std::vector<float> result (fft.getLeftResult(), fft.getLeftResult() + size);
    result.push_back ((float) fft.getLeftBlocks());
    return writeAll (out, result.data(), result.size() * sizeof (float)) ? 0 : fail ("write");
}
} // namespace

int main (int argc, char* argv[])
{
    const juce::StringArray args (argv + 1, argc - 1);

    if (args.size() == 3 && (args[0] == "forward" || args[0] == "inverse" || args[0] == "magnitude"))
        return transform (args[0], args[1], args[2]);

    if (args.size() == 3 && args[0] == "hann")
    {
        const int n = args[1].getIntValue();
        std::vector<double> w ((size_t) std::max (n, 0));
        hannWindow (w.data(), n);
        return writeAll (args[2], w.data(), w.size() * sizeof (double)) ? 0 : fail ("write");
    }

    if (args.size() == 4 && args[0] == "module")
        return module (args[1].getIntValue(), args[2], args[3]);

    return fail ("usage: fft-probe forward|inverse|magnitude IN OUT | hann N OUT | module SIZE IN OUT");
}
