// filter-probe: designs one filter of the filter-design layer from command-line arguments and
// prints its second-order sections and its impulse response. Exits 2 on a usage error.
//
//   filter-probe --family chebyshev1 --kind bandpass --order 2 --rate 48000
//                --centre 1050 --width 300 --ripple 0.5 --impulse 256
//
// Output, numbers with 17 significant digits:
//   sections <count>
//   <b0> <b1> <b2> <a1> <a2>      one line per section
//   impulse <n>
//   <sample>                      one line per sample

#include "dsp/FilterDesign.h"
#include "modules/processing/FiltBuilder.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace
{
// Starting values for a run; an option left out keeps the value given here, or the one
// dsp::DesignSettings gives itself.
struct Options
{
    dsp::Family family = dsp::Family::butterworth;
    dsp::Kind kind = dsp::Kind::lowPass;
    dsp::DesignSettings settings;
    int impulseLength = 256;
    bool viaBuilder = false;
};

// main() prints this on stderr, so standard output carries nothing but results.
const char* const usage =
    "usage: filter-probe --family bessel|butterworth|chebyshev1|rbj\n"
    "                    --kind lowpass|highpass|bandpass|bandstop|allpass\n"
    "                    [--order N] [--rate HZ] [--freq HZ] [--centre HZ --width HZ]\n"
    "                    [--ripple DB] [--q Q] [--impulse N] [--builder]\n"
    "  --order and --impulse take whole numbers from 0 to 10000000.\n"
    "  --freq sets a cut-off (or a band's centre); --centre and --width a band.\n"
    "  --builder designs through FiltBuilder (its order limits, tuned with setFrequency or setBand,\n"
    "  setRippleDb and setQ) instead of the design layer directly.\n";

// The whole text must be a number, so "100Hz" fails. "nan" and "inf" do pass, which is why callers
// phrase their range checks so that a NaN fails them.
bool parseNumber (std::string_view text, double& value)
{
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars (text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// Compares the characters exactly, case included, and leaves value alone when no name fits.
template <typename Enum>
bool parseName (std::string_view text, std::initializer_list<std::pair<const char*, Enum>> names, Enum& value)
{
    for (const auto& [name, entry] : names)
        if (text == name)
        {
            value = entry;
            return true;
        }
    return false;
}

// Prints the reason for a failure itself; main() then only adds the usage text.
bool parseArguments (int argc, char** argv, Options& options)
{
    using dsp::Family, dsp::Kind;

    for (int i = 1; i < argc; ++i)
    {
        const std::string_view name (argv[i]);

        // The one option without a value, so it has to be handled before the test for a following
        // argument; otherwise it could not stand last.
        if (name == "--builder")
        {
            options.viaBuilder = true;
            continue;
        }

        if (i + 1 >= argc)
        {
            std::fprintf (stderr, "filter-probe: %s needs a value\n", argv[i]);
            return false;
        }

        // From here on argv[i] is the value and argv[i - 1] the option, as the messages below rely
        // on.
        const std::string_view text (argv[++i]);
        double number = 0.0;
        bool ok = true;

        // The order of this chain matters. The two options that take names come first, then the
        // text is read as a number for all the rest. The range test for --order and --impulse
        // comes before their casts, because converting a double that does not fit an int is
        // undefined; its negated form also refuses a NaN.
        if (name == "--family")
            ok = parseName<Family> (text,
                                    {{"bessel", Family::bessel},
                                     {"butterworth", Family::butterworth},
                                     {"chebyshev1", Family::chebyshevI},
                                     {"rbj", Family::rbj}},
                                    options.family);
        else if (name == "--kind")
            ok = parseName<Kind> (text,
                                  {{"lowpass", Kind::lowPass},
                                   {"highpass", Kind::highPass},
                                   {"bandpass", Kind::bandPass},
                                   {"bandstop", Kind::bandStop},
                                   {"allpass", Kind::allPass}},
                                  options.kind);
        else if (!parseNumber (text, number))
            ok = false;
        else if ((name == "--order" || name == "--impulse") && !(number >= 0.0 && number <= 10000000.0))
            ok = false;
        else if (name == "--order")
            options.settings.order = (int) number;
        else if (name == "--rate")
            options.settings.sampleRate = number;
        else if (name == "--freq" || name == "--centre")
            options.settings.frequency = number;
        else if (name == "--width")
            options.settings.bandwidthHz = number;
        else if (name == "--ripple")
            options.settings.rippleDb = number;
        else if (name == "--q")
            options.settings.q = number;
        else if (name == "--impulse")
            options.impulseLength = (int) number;
        else
        {
            std::fprintf (stderr, "filter-probe: unknown option %s\n", argv[i - 1]);
            return false;
        }

        if (!ok)
        {
            std::fprintf (stderr, "filter-probe: bad value '%s' for %s\n", argv[i], argv[i - 1]);
            return false;
        }
    }

    // Asked after the loop, since family and kind may come in either order and either may still be
    // the default.
    if (!dsp::FilterDesign::exists (options.family, options.kind))
    {
        std::fprintf (stderr, "filter-probe: that family has no design of that kind\n");
        return false;
    }

    // Written as a negated comparison so that a NaN rate is refused along with zero and negative
    // ones.
    if (!(options.settings.sampleRate > 0.0))
    {
        std::fprintf (stderr, "filter-probe: the rate must be positive\n");
        return false;
    }

    return true;
}

// Seventeen significant digits are enough to read a double back unchanged, so the printed
// coefficients lose nothing.
void printSections (const dsp::BiquadSet& sections)
{
    std::printf ("sections %d\n", sections.numSections);
    for (int i = 0; i < sections.numSections; ++i)
    {
        const auto& s = sections.sections[(size_t) i];
        std::printf ("%.17g %.17g %.17g %.17g %.17g\n", s.b0, s.b1, s.b2, s.a1, s.a2);
    }
}

// Widening a float to double is exact, so the text reads back as the same sample.
void printImpulse (const std::vector<float>& impulse)
{
    std::printf ("impulse %d\n", (int) impulse.size());
    for (const float sample : impulse)
        std::printf ("%.17g\n", (double) sample);
}

// The buffer holds the unit impulse on entry and the response on return. The sections are printed
// here and the response later by main(), which gives the output its order.
int runDesign (const Options& options, std::vector<float>& impulse)
{
    dsp::FilterDesign design (options.family, options.kind, 1, dsp::AnalogPrototype::maxOrder, 0, options.settings);
    printSections (design.getSections());

    // process() takes an array of channel pointers; the address of this one pointer serves as an
    // array of one.
    float* channel = impulse.data();
    design.process (&channel, 1, (int) impulse.size());
    return 0;
}

// Keeps the same contract as runDesign(), so either can fill the buffer for main(). The settings
// are narrowed to float on the way in, so the last digits may differ between the two.
int runBuilder (const Options& options, std::vector<float>& impulse)
{
    const auto& s = options.settings;
    FiltBuilder::Holder holder;
    FiltBuilder::create (holder, (int) options.family, (int) options.kind, s.order, (float) s.sampleRate, 1);

    // Turns centre and width into band edges, in double before narrowing: centre 1050 and width
    // 300 give 900 and 1200.
    if (options.kind == dsp::Kind::bandPass || options.kind == dsp::Kind::bandStop)
        holder->setBand ((float) (s.frequency - 0.5 * s.bandwidthHz), (float) (s.frequency + 0.5 * s.bandwidthHz));
    else
        holder->setFrequency ((float) s.frequency);

    // The sign is turned here: --ripple 0.5 reaches the builder as -0.5.
    holder->setRippleDb ((float) -s.rippleDb);
    holder->setQ ((float) s.q);

    // Read after the last setter, so that the printed sections belong to the tuned filter.
    printSections (holder->getDesign()->getSections());
    holder->processMono (impulse.data(), (int) impulse.size());
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    if (argc < 2 || !parseArguments (argc, argv, options))
    {
        std::fputs (usage, stderr);
        return 2;
    }

    // "--impulse 0" is allowed and makes an empty buffer, hence the test before the first sample
    // is written.
    std::vector<float> impulse ((size_t) options.impulseLength, 0.0f);
    if (!impulse.empty())
        impulse[0] = 1.0f;

    const int result = options.viaBuilder ? runBuilder (options, impulse) : runDesign (options, impulse);
    printImpulse (impulse);
    return result;
}
