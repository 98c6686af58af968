// termios2 comes from the kernel's own header, which cannot share a file with <termios.h>.
#include <asm/termbits.h>
#include <cerrno>
#include <cstdint>
#include <sys/ioctl.h>

int setSerialLineSpeed (int fd, std::uint32_t baud);

int setSerialLineSpeed (int fd, std::uint32_t baud)
{
    struct termios2 settings
    {
    };

    if (ioctl (fd, TCGETS2, &settings) != 0)
        return errno;

    settings.c_cflag &= ~static_cast<tcflag_t> (CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = baud;
    settings.c_ospeed = baud;

    if (ioctl (fd, TCSETS2, &settings) != 0)
        return errno;

    return 0;
}
