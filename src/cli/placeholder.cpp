// Filled in as the layer grows.
namespace tessaro {}
