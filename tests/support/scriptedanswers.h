#ifndef TESTS_SUPPORT_SCRIPTEDANSWERS_H
#define TESTS_SUPPORT_SCRIPTEDANSWERS_H

#include <deque>
#include <vector>

// The script of a fake bus master: the bytes its reads hand back, a queue
// and then a default byte.
class ScriptedAnswers {
public:
    void respuestas(const std::vector<unsigned char> &bytes) {
        cola.insert(cola.end(), bytes.begin(), bytes.end());
    }
    void porDefecto(unsigned char byte) { defecto = byte; }

protected:
    unsigned char siguiente() {
        if (cola.empty())
            return defecto;
        unsigned char b = cola.front();
        cola.pop_front();
        return b;
    }

private:
    std::deque<unsigned char> cola;
    unsigned char defecto = 0;
};

#endif
