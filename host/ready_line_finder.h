#pragma once

#include <string>

// Finds the server's "ready:\n" line in output that grows chunk by chunk.
// Each search goes on where the last one stopped, so that a long answer (a
// shell's runs to tens of thousands of lines, each arriving on its own) is
// searched once, not once per chunk.
class CReadyLineFinder {
public:
    // The position of the first ready line in output, or npos. Between two
    // calls the output may only grow at its end; after anything else, Restart.
    size_t Find(const std::string& output);

    // The output lost its beginning (it was consumed): search it all again.
    void Restart() { m_from = 0; }

private:
    size_t m_from = 0;
};
