// A program that only returns: what starting a process costs on this system
// before any of the tool's work, built with the tool's toolchain and flags.
// Under Wine most of a short run is this start, which is Wine's own: its
// system libraries set themselves up (the time zone among them) before the
// program's first instruction, whatever the program imports or calls.
int main()
{
    return 0;
}
