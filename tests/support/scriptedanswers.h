#ifndef TESTS_SUPPORT_SCRIPTEDANSWERS_H
#define TESTS_SUPPORT_SCRIPTEDANSWERS_H

#include <deque>
#include <vector>

// The script of a fake bus master: the bytes its reads hand back, a queue
// and then a default byte.
class ScriptedAnswers {
public:
    void answers(const std::vector<unsigned char> &bytes) {
        queue.insert(queue.end(), bytes.begin(), bytes.end());
    }
    void byDefault(unsigned char byte) { fallback = byte; }

protected:
    unsigned char next() {
        if (queue.empty())
            return fallback;
        unsigned char b = queue.front();
        queue.pop_front();
        return b;
    }

private:
    std::deque<unsigned char> queue;
    unsigned char fallback = 0;
};

#endif
