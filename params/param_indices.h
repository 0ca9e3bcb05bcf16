// The parameter indices of the three plug-ins: the one place every render, UI handler and test
// reads them from. Index 0 is the input layer; index i is the i-th parameter added at
// parameter setup. Each plug-in's table (params/<name>_params.h) is checked against these at
// compile time.
//
//   BasementParam::kWidth, UpParam::kTurn, SingleParam::kPatternKind,
//   SingleParam::kSharedBase + SharedParam::kDiffuse, ...
#pragma once

#include "sdk/pf_types.h"

// The shared block, from "Material" to "Cut Alpha", as offsets from its first index: a plug-in
// keeps it at kSharedBase, so "Refraction" is at kSharedBase + SharedParam::kRefraction.
struct SharedParam {
    static constexpr PF_ParamIndex kMaterial = 0;  // group start
    static constexpr PF_ParamIndex kDiffuse = 1;
    static constexpr PF_ParamIndex kSpeculare = 2;
    static constexpr PF_ParamIndex kShininess = 3;
    static constexpr PF_ParamIndex kShinstrength = 4;
    static constexpr PF_ParamIndex kSelfIllumination = 5;
    static constexpr PF_ParamIndex kTransparency = 6;  // labelled "Transparancy"
    static constexpr PF_ParamIndex kGlass = 7;
    static constexpr PF_ParamIndex kRefraction = 8;
    static constexpr PF_ParamIndex kOpticalCoefficient = 9;
    static constexpr PF_ParamIndex kAberration = 10;
    static constexpr PF_ParamIndex kBumpPercent = 11;
    static constexpr PF_ParamIndex kTextureReflection = 12;
    static constexpr PF_ParamIndex kReflectionPercent = 13;
    static constexpr PF_ParamIndex kMaterialEnd = 14;  // group end
    static constexpr PF_ParamIndex kLight = 15;        // group start
    static constexpr PF_ParamIndex kMultiply = 16;
    static constexpr PF_ParamIndex kLightColor = 17;
    static constexpr PF_ParamIndex kRotateUV = 18;
    static constexpr PF_ParamIndex kRotateWV = 19;
    static constexpr PF_ParamIndex kOppositingLight = 20;
    static constexpr PF_ParamIndex kLightEnd = 21;  // group end
    static constexpr PF_ParamIndex kCutAlpha = 22;
    static constexpr int32_t kCount = 23;
};

// The head, which every plug-in keeps at indices 0 to 2.
struct HeadParam {
    static constexpr PF_ParamIndex kInput = 0;
    static constexpr PF_ParamIndex kInformation = 1;
    static constexpr PF_ParamIndex kRenderingMode = 2;
};

// The head and where a plug-in's shared block starts.
template <PF_ParamIndex Base>
struct SharedParamIndices : HeadParam {
    static constexpr PF_ParamIndex kSharedBase = Base;
    // num_params: every parameter, the input layer included.
    static constexpr int32_t kNumParams = Base + SharedParam::kCount;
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
