#ifndef TESMARZEB_DS2438_H
#define TESMARZEB_DS2438_H

#include "onewire/dallas_1wireslave.h"

namespace TesmarZEB {

// Maxim DS2438 smart battery monitor: temperature, voltage (VAD or VDD),
// current through an outside sense resistor, and the elapsed time meter.
// Addressed with Skip ROM only, so exactly one chip may be on the selected
// bus segment; the owner selects the segment before each use.
class DS2438 : public Dallas_1WireSlave {
public:
    explicit DS2438(I_OneWireMaster &master);
    ~DS2438() override;

    void getTempVoltCurr(float *temp, float *volt, float *curr);
    unsigned long getElapsedTime();

    void setSensorResistance(float dato);
    float getSensorResistance() const;

    // Each of these makes the next reading write the configuration byte,
    // even when the value does not change.
    void enableCurrentAD();
    void disableCurrentAD();
    void selectVADInput();
    void selectVDDInput();

private:
    // Lets the unit tests drive the page operations directly.
    friend class DS2438Probe;

    void configDevice();
    void convert(float *temp, float *volt, float *curr);
    void readPage(unsigned int pageNum);
    void writeToPage(unsigned int pageNum, unsigned int numberOfBytes);
    void clearMemPageData();

    void addressDevice();
    void sendFunction(unsigned char command);
    void sendFunction(unsigned char command, unsigned int pageNum);

    float sensorResistance;
    bool bit_IAD;
    bool bit_AD;
    bool configChanged;
    // One memory page: 8 data bytes and the page CRC.
    union {
        unsigned char memPageData[9];
    } paginaInterna;
};

} // namespace TesmarZEB

#endif
