// The bind cache: the current channel model and the culling, blending and
// alpha-test state last set, so that chunks sorted by material bind each
// model once and touch fixed-function state only when it changes.

#include "core/LogChannel.h"
#include "render/ChannelModel.h"
#include "render/GL.h"
#include "render/Material.h"

namespace zv {

namespace {

ChannelModel* currentModel = nullptr;
// Back-face culling is taken to be on when drawing starts.
bool cachedCull = true;
std::uint32_t cachedBlend = 0;
float cachedAlphaReference = -1.0f;

} // namespace

ChannelModel::~ChannelModel() {
    if (currentModel == this)
        currentModel = nullptr;
}

ChannelModel* getCurrentChannelModel() {
    return currentModel;
}

int ChannelModel::activate() {
    if (currentModel == this)
        return 0;
    if (currentModel && currentModel->getTypeID() == getTypeID()) {
        currentModel = this;
        rebind();
        return 1;
    }
    if (currentModel)
        currentModel->unbind();
    currentModel = this;
    bind();
    return 2;
}

bool Material::bind(int index) {
    ChannelModel* model = getChannel(index);
    if (!model)
        return index == 0;
    if (model->activate() == 0)
        return true;

    if (mCull != cachedCull) {
        if (mCull)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        cachedCull = mCull;
    }

    if (model->blend != cachedBlend) {
        if (model->blend != 0) {
            glEnable(GL_BLEND);
            glBlendFunc(model->blend >> 16, model->blend & 0xFFFF);
        } else {
            glDisable(GL_BLEND);
        }
        cachedBlend = model->blend;
    }

    const float reference = model->alphaReference;
    const bool testing = reference >= 0.0f;
    const bool wasTesting = cachedAlphaReference >= 0.0f;
    if (testing != wasTesting) {
        if (testing) {
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GREATER, reference);
        } else {
            glDisable(GL_ALPHA_TEST);
        }
    } else if (testing && reference != cachedAlphaReference) {
        glAlphaFunc(GL_GREATER, reference);
    }
    if (testing || wasTesting)
        cachedAlphaReference = reference;
    return true;
}

void Material::unbindAll() {
    if (currentModel) {
        currentModel->unbind();
        currentModel = nullptr;
    }
    // The cached state differs from the defaults only after a model was
    // bound; when that model was destroyed while current, its state is
    // still set and goes back here all the same.
    if (!cachedCull) {
        glEnable(GL_CULL_FACE);
        cachedCull = true;
    }
    if (cachedBlend != 0) {
        glDisable(GL_BLEND);
        cachedBlend = 0;
    }
    if (cachedAlphaReference >= 0.0f) {
        glDisable(GL_ALPHA_TEST);
        cachedAlphaReference = -1.0f;
    }
    ShaderProgram::unbind();
}

} // namespace zv
