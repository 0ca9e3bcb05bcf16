// The parameter indices of the three plug-ins: the one place every render, UI handler and test
// reads them from. Index 0 is the input layer; index i is the i-th parameter added at
// parameter setup. Each plug-in's table (params/<name>_params.h) is checked against these at
// compile time.
//
//   BasementParam::kWidth, UpParam::kTurn, SingleParam::kPatternKind, SingleParam::kDiffuse, ...
#pragma once

#include "sdk/pf_types.h"

// The head (input layer, "Information", "Rendering Mode") and the shared block, which starts
// at "Material" at index Base and ends at "Cut Alpha".
template <PF_ParamIndex Base>
struct SharedParamIndices {
    static constexpr PF_ParamIndex kInput = 0;
    static constexpr PF_ParamIndex kInformation = 1;
    static constexpr PF_ParamIndex kRenderingMode = 2;

    static constexpr PF_ParamIndex kMaterial = Base + 0;  // group start
    static constexpr PF_ParamIndex kDiffuse = Base + 1;
    static constexpr PF_ParamIndex kSpeculare = Base + 2;
    static constexpr PF_ParamIndex kShininess = Base + 3;
    static constexpr PF_ParamIndex kShinstrength = Base + 4;
    static constexpr PF_ParamIndex kSelfIllumination = Base + 5;
    static constexpr PF_ParamIndex kTransparency = Base + 6;
    static constexpr PF_ParamIndex kGlass = Base + 7;
    static constexpr PF_ParamIndex kRefraction = Base + 8;
    static constexpr PF_ParamIndex kOpticalCoefficient = Base + 9;
    static constexpr PF_ParamIndex kAberration = Base + 10;
    static constexpr PF_ParamIndex kBumpPercent = Base + 11;
    static constexpr PF_ParamIndex kTextureReflection = Base + 12;
    static constexpr PF_ParamIndex kReflectionPercent = Base + 13;
    static constexpr PF_ParamIndex kMaterialEnd = Base + 14;  // group end
    static constexpr PF_ParamIndex kLight = Base + 15;        // group start
    static constexpr PF_ParamIndex kMultiply = Base + 16;
    static constexpr PF_ParamIndex kLightColor = Base + 17;
    static constexpr PF_ParamIndex kRotateUV = Base + 18;
    static constexpr PF_ParamIndex kRotateWV = Base + 19;
    static constexpr PF_ParamIndex kOppositingLight = Base + 20;
    static constexpr PF_ParamIndex kLightEnd = Base + 21;  // group end
    static constexpr PF_ParamIndex kCutAlpha = Base + 22;

    static constexpr PF_ParamIndex kSharedBase = Base;
    // num_params: every parameter, the input layer included.
    static constexpr int32_t kNumParams = Base + 23;
};

// "Tessaline Basement": 45 parameters.
struct BasementParam : SharedParamIndices<22> {
    static constexpr PF_ParamIndex kRandomSeed = 3;
    static constexpr PF_ParamIndex kMaskKind = 4;
    static constexpr PF_ParamIndex kCustomContourPath = 5;
    static constexpr PF_ParamIndex kGrownDirection = 6;
    static constexpr PF_ParamIndex kMinimalInterval = 7;
    static constexpr PF_ParamIndex kTessalineKind = 8;
    static constexpr PF_ParamIndex kMaxIterations = 9;
    static constexpr PF_ParamIndex kMaxTriangles = 10;
    static constexpr PF_ParamIndex kWidth = 11;
    static constexpr PF_ParamIndex kLength = 12;
    static constexpr PF_ParamIndex kCompletance = 13;
    static constexpr PF_ParamIndex kCompletanceDistance = 14;
    static constexpr PF_ParamIndex kDispersion = 15;
    static constexpr PF_ParamIndex kLoseInitialDirection = 16;
    static constexpr PF_ParamIndex kProportionLength = 17;  // labelled "Proportion Lenght"
    static constexpr PF_ParamIndex kProportionWidth = 18;
    static constexpr PF_ParamIndex kDependOnInterval = 19;
    static constexpr PF_ParamIndex kPosition = 20;
    static constexpr PF_ParamIndex kScale = 21;
};
static_assert(BasementParam::kNumParams == 45);

// "Tessaline Up": 43 parameters.
struct UpParam : SharedParamIndices<20> {
    static constexpr PF_ParamIndex kRandomSeed = 3;
    static constexpr PF_ParamIndex kMaskKind = 4;
    static constexpr PF_ParamIndex kCustomContourPath = 5;
    static constexpr PF_ParamIndex kGrownDirection = 6;
    static constexpr PF_ParamIndex kMinimalInterval = 7;
    static constexpr PF_ParamIndex kTessalineKind = 8;
    static constexpr PF_ParamIndex kMaxIterations = 9;
    static constexpr PF_ParamIndex kMaxTriangles = 10;
    static constexpr PF_ParamIndex kWidth = 11;
    static constexpr PF_ParamIndex kLength = 12;
    static constexpr PF_ParamIndex kTurn = 13;
    static constexpr PF_ParamIndex kCompletance = 14;
    static constexpr PF_ParamIndex kCompletanceDistance = 15;
    static constexpr PF_ParamIndex kDispersion = 16;
    static constexpr PF_ParamIndex kDependOnInterval = 17;
    static constexpr PF_ParamIndex kPosition = 18;
    static constexpr PF_ParamIndex kScale = 19;
};
static_assert(UpParam::kNumParams == 43);

// "Tessaline Single": 38 parameters.
struct SingleParam : SharedParamIndices<15> {
    static constexpr PF_ParamIndex kPatternKind = 3;
    static constexpr PF_ParamIndex kIterations = 4;  // "N Iterations"
    static constexpr PF_ParamIndex kTriangles = 5;   // "N Triangles"
    static constexpr PF_ParamIndex kTriangles1 = 6;  // "N Triangles1"
    static constexpr PF_ParamIndex kProportion = 7;
    static constexpr PF_ParamIndex kProportionTurn = 8;
    static constexpr PF_ParamIndex kWidth = 9;
    static constexpr PF_ParamIndex kLength = 10;
    static constexpr PF_ParamIndex kTurn = 11;
    static constexpr PF_ParamIndex kTurn1 = 12;  // "Turn 1"
    static constexpr PF_ParamIndex kAngle = 13;
    static constexpr PF_ParamIndex kPosition = 14;
};
static_assert(SingleParam::kNumParams == 38);
