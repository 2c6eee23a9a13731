// The 56-byte head of every tone-mapping push block: the parameters of the
// four operators and which one is selected (0 Reinhard, 1 ACES, 2 filmic
// (Hable), 3 false colour). Only the selected operator's fields are filled.
struct ReinhardParams {
    float exposureBias;
    float burn;
};
struct FalseColorParams {
    float exposureBias;
    float gamma;
};
struct AcesParams {
    float exposureBias;
};
struct FilmicHableParams {
    float A;
    float B;
    float C;
    float D;
    float E;
    float F;
    float exposureBias;
    float invWhite;
};

#define TONEMAP_HEAD_MEMBERS         \
    ReinhardParams reinhard;         \
    FalseColorParams falsecolor;     \
    AcesParams aces;                 \
    FilmicHableParams filmicHable;   \
    uint tmType;
