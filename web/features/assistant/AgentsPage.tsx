import Button from '@mui/material/Button';
import { useNavigate } from 'react-router';
import { assistantAvatarImage, diveAgentImage, guideAgentImage } from '../../assets/images';
import './assistant.css';

export interface AgentProfile {
  name: string;
  image: string;
  description: string;
  path: string;
  features: [string, string, string];
}

export const agentProfiles: AgentProfile[] = [
  {
    name: 'Quibbo',
    image: assistantAvatarImage,
    description: "Just drop the link like it's hot! I'll handle the rest 💅",
    path: '/create-space',
    features: ['Quick-save any link', 'Auto-organize content', 'No stress, just drop & go'],
  },
  {
    name: 'Zovi',
    image: guideAgentImage,
    description: 'Heyyy! Need help finding your saves? I gotchu fam 🤗',
    path: '/guide',
    features: ['Your personal content curator', 'Find anything in seconds', 'Makes browsing fun'],
  },
  {
    name: 'Dorvish',
    image: diveAgentImage,
    description: "Ready to unlock the good stuff? Let's get deep! 🧠",
    path: '/dive',
    features: [
      'Create mind maps & highlights',
      'Generate teaching memos',
      'Turn content into gold',
    ],
  },
];

/**
 * The assistant personas. Only the first has a screen yet; the others'
 * buttons say so and lead nowhere.
 */
export default function AgentsPage() {
  const navigate = useNavigate();
  return (
    <div className="agents-container">
      <h1 className="agents-title">✨ Your AI Squad</h1>
      <p className="agents-subtitle">
        Meet your personal team of AI agents, ready to help organize and explore your content
      </p>
      <div className="agent-grid">
        {agentProfiles.map((agent, index) => {
          const available = index === 0;
          return (
            <section className="agent-card" key={agent.name} aria-label={agent.name}>
              <div className="agent-header">
                <div className="agent-icon-wrapper">
                  <img className="agent-icon" src={agent.image} alt={`${agent.name} Agent`} />
                </div>
                <h2 className="agent-name">{agent.name}</h2>
              </div>
              <p className="agent-description">{agent.description}</p>
              <ul className="agent-features">
                {agent.features.map((feature) => (
                  <li className="agent-feature" key={feature}>
                    {feature}
                  </li>
                ))}
              </ul>
              <Button
                variant="contained"
                className="agent-button"
                disabled={!available}
                onClick={available ? () => navigate(agent.path) : undefined}
              >
                {available ? `Try ${agent.name}` : 'Coming Soon'}
              </Button>
            </section>
          );
        })}
      </div>
    </div>
  );
}
