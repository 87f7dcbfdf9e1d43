#ifndef TESMARZEB_KEP_SENSORES_H
#define TESMARZEB_KEP_SENSORES_H

#include "boards/kepcard.h"
#include "boards/nuvcard.h"
#include "config/configfileparser.h"
#include "foundation/nstring.h"

#include <string>

namespace TesmarZEB {

// Number of readout board slots in a crate.
const int NUM_SLOTS_KEP = 6;

bool pruebaFichero(std::string fichNom);

void configura(ConfigFileParser &parser, KEPCard **KEP, NUVCard **NUV, std::string &outFile,
               unsigned long &numCiclos, int &periodo);

NString leeKep(KEPCard &KEP);
NString leeNuv(NUVCard &NUV);
void leeSensorKEP(KEPCard &KEP, KEPCard::SENSORS_ID sensorId, float *temp, float *volt,
                  float *current, unsigned long *tiempo);
void leeSensorNUV(NUVCard &NUV, NUVCard::SENSORS_ID sensorId, float *temp, float *volt,
                  float *current, unsigned long *tiempo);

} // namespace TesmarZEB

#endif
