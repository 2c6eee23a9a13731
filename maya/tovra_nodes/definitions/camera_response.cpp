// Attributes of tovraCameraResponse, the tonemapping by the measured response
// curve of a film or a camera.

#include "src/node.h"
#include "src/node_attributes.h"
#include "tovra_nodes/node_classes.h"

namespace ox::tovra_maya::nodes {

MStatus tovraCameraResponse::initialize()
{
    const NodeTypeInfo* info = &nodeTypeInfo();
    const MObject none;
    attribute("exposureBias") =
        addRealAttribute(info, "exposureBias", "Exposure Bias", none, true, false, nullptr, 1, 0, 1000, 0.25, 2);
    attribute("model") = addEnumAttribute(info, "model", "Model", none, true, false, nullptr, "KODACHROME_64CD",
        {"ADVANTIX_100CD", "ADVANTIX_200CD", "ADVANTIX_400CD", "AGFA_SCALA_200XCDSTANDARD", "AGFA_SCALA_200XCDPUSH1",
            "AGFA_SCALA_200XCDPUSH2", "AGFA_SCALA_200XCDPUSH3", "AGFA_SCALA_200XPULL1", "AGFACHROME_CTPRECISA_100CD",
            "AGFACHROME_CTPRECISA_200CD", "AGFACHROME_RSX2_050CD", "AGFACHROME_RSX2_100CD", "AGFACHROME_RSX2_200CD",
            "AGFACOLOR_FUTURA_100CD", "AGFACOLOR_FUTURA_200CD", "AGFACOLOR_FUTURA_400CD", "AGFACOLOR_FUTURAII_100CD",
            "AGFACOLOR_FUTURAII_200CD", "AGFACOLOR_FUTURAII_400CD", "AGFACOLOR_HDC_100_PLUSCD",
            "AGFACOLOR_HDC_400_PLUSCD", "AGFACOLOR_HDC_200_PLUSCD", "AGFACOLOR_OPTIMAII_100CD",
            "AGFACOLOR_OPTIMAII_200CD", "AGFACOLOR_ULTRA_050_CD", "AGFACOLOR_VISTA_100CD", "AGFACOLOR_VISTA_200CD",
            "AGFACOLOR_VISTA_400CD", "AGFACOLOR_VISTA_800CD", "AGFAPAN_APX_400CD", "AGFAPAN_APX_400_SCD",
            "AGFAPAN_APX_100CD", "AGFAPAN_APX_025CD", "OPTURA981111", "OPTURA981111_SLRR", "OPTURA981113",
            "OPTURA981114", "EASTMAN_DOUBLE_X_NEGCD4MIN", "EASTMAN_DOUBLE_X_NEGCD5MIN", "EASTMAN_DOUBLE_X_NEGCD6MIN",
            "EASTMAN_DOUBLE_X_NEGCD12MIN", "EKTACHROME_64CD", "EKTACHROME_64TCD", "EKTACHROME_100CD",
            "EKTACHROME_100_PLUSCD", "EKTACHROME_E100SCD", "EKTACHROME_320TCD", "EKTACHROME_400XCD", "GOLD_100CD",
            "GOLD_200CD", "MAX_ZOOM_800CD", "PORTRA_100TCD", "PORTRA_160NCCD", "PORTRA_160VCCD", "PORTRA_400VCCD",
            "PORTRA_400NCCD", "PORTRA_800CD", "KODACHROME_25", "KODACHROME_64CD", "KODACHROME_200CD", "F125CD",
            "F250CD", "F400CD", "FCICD", "FP2900Z", "GAMMAPLUS0_2", "GAMMAPLUS0_4", "GAMMAPLUS0_6", "GAMMAPLUS0_8",
            "GAMMAPLUS1_0", "GAMMAPLUS1_2", "GAMMAPLUS1_4", "GAMMAPLUS1_6", "GAMMAPLUS1_8", "GAMMAPLUS2_0",
            "GAMMAPLUS2_2", "GAMMAPLUS2_4", "GAMMAPLUS2_6", "KAI0311CD", "KAI0372CD", "KAI1010CD", "KAF2001CD",
            "KAF3000CD", "DSCS315_1", "DSCS315_2", "DSCS315_3", "DSCS315_4", "DSCS315_5", "DSCS315_6",
            "SONY_DXC_9000"},
        {"Agfa Advantix 100", "Agfa Advantix 200", "Agfa Advantix 400", "Agfa Scala 200X", "Agfa Scala 200X Push 1",
            "Agfa Scala 200X Push 2", "Agfa Scala 200X Push 3", "Agfa Scala 200X Pull 1",
            "Agfachrome CT Precisa 100", "Agfachrome CT Precisa 200", "Agfachrome RSX2 050", "Agfachrome RSX2 100",
            "Agfachrome RSX2 200", "Agfcolor Futura 100", "Agfcolor Futura 200", "Agfcolor Futura 400",
            "Agfcolor Futura II 100", "Agfcolor Futura II 200", "Agfcolor Futura II 400", "Agfcolor HDC 100 Plus",
            "Agfcolor HDC 400 Plus", "Agfcolor HDC 200 Plus", "Agfcolor Optima II 100", "Agfcolor Optima II 200",
            "Agfcolor Ultra 050", "Agfcolor Vista 100", "Agfcolor Vista 200", "Agfcolor Vista 400",
            "Agfcolor Vista 800", "Agfapan APX 400", "Agfapan APX 400 S", "Agfapan APX 100", "Agfapan APX 025",
            "Canon Optura 981111", "Canon Optura 981111 SLRR", "Canon Optura 981113", "Canon Optura 981114",
            "Eastman Double-X Neg 4min", "Eastman Double-X Neg 5min", "Eastman Double-X Neg 6min",
            "Eastman Double-X Neg 12min", "Ektachrome 64", "Ektachrome 64T", "Ektachrome 100", "Ektachrome 100 Plus",
            "Ektachrome E100S", "Ektachrome 320T", "Ektachrome 400X", "Kodak Gold 100", "Kodak Gold 200",
            "Kodak Max Zoom 800", "Kodak Portra 100T", "Kodak Portra 160NC", "Kodak Portra 160VC",
            "Kodak Portra 400VC", "Kodak Portra 400NC", "Kodak Portra 800", "Kodachrome 25", "Kodachrome 64",
            "Kodachrome 200", "Fujifilm F-125", "Fujifilm F-250", "Fujifilm F-400", "Fujifilm FCI",
            "Fujifilm FP2900Z", "Gamma+0.2", "Gamma+0.4", "Gamma+0.6", "Gamma+0.8", "Gamma+1.0", "Gamma+1.2",
            "Gamma+1.4", "Gamma+1.6", "Gamma+1.8", "Gamma+2.0", "Gamma+2.2", "Gamma+2.4", "Gamma+2.6",
            "Kodak KAI-0311", "Kodak KAI-0372", "Kodak KAI-1010", "Kodak KAF-2001", "Kodak KAF-3000",
            "Kodak DCS 315-1", "Kodak DCS 315-2", "Kodak DCS 315-3", "Kodak DCS 315-4", "Kodak DCS 315-5",
            "Kodak DCS 315-6", "Sony DXC 9000"});
    attribute("burn") = addRealAttribute(info, "burn", "Burn", none, true, false, nullptr, 75, 0, 100, 0, 100);
    return MS::kSuccess;
}

} // namespace ox::tovra_maya::nodes
