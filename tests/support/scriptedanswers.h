#ifndef TESTS_SUPPORT_SCRIPTEDANSWERS_H
#define TESTS_SUPPORT_SCRIPTEDANSWERS_H

#include <cstddef>
#include <deque>
#include <vector>

// The script of a fake bus master: the bytes its reads hand back (a queue,
// then a default byte), and the call that fails instead, if any.
class ScriptedAnswers {
public:
    void respuestas(const std::vector<unsigned char> &bytes) {
        cola.insert(cola.end(), bytes.begin(), bytes.end());
    }
    void porDefecto(unsigned char byte) { defecto = byte; }
    void sinFallos() { fallo = false; }

protected:
    // The call with this index (the first is 0) fails.
    void fallaEn(std::size_t indice) {
        fallo = true;
        indiceFallo = indice;
    }
    bool fallaAhora(std::size_t llamadasHechas) const {
        return fallo && llamadasHechas == indiceFallo;
    }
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
    bool fallo = false;
    std::size_t indiceFallo = 0;
};

#endif
