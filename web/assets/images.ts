/** The application's images; the bundler gives each its hashed address under "/assets/". */
export { default as logoImage } from './logo.png';
export { default as assistantAvatarImage } from './assistant-avatar.png';
export { default as guideAgentImage } from './guide-agent.png';
export { default as diveAgentImage } from './dive-agent.png';
