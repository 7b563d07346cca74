import AddCircleOutline from '@mui/icons-material/AddCircleOutline';
import AutoAwesome from '@mui/icons-material/AutoAwesome';
import Lightbulb from '@mui/icons-material/Lightbulb';
import Tooltip from '@mui/material/Tooltip';
import { useState, type CSSProperties } from 'react';
import { spaceThunks } from '../../../data/spaces/spaceThunks';
import { selectCurrentUser, useAppDispatch, useAppSelector } from '../../../data/hooks';
import { useNavigatingWriteControl } from '../../../shared/hooks/useWriteControl';
import { categoryColor, starterResources } from './starterResources';

export const starterSpaceTitle = '🚀 Examples';
export const starterSpaceDescription = 'Curated resources to kickstart my learning';

/**
 * What a user without any saved resource sees in place of the list: four
 * built-in resources to choose from, turned with one click into a first space.
 */
export function StarterResourcePicker() {
  const dispatch = useAppDispatch();
  const user = useAppSelector(selectCurrentUser);
  const [chosen, setChosen] = useState<string[]>([]);
  const { busy: creating, run } = useNavigatingWriteControl();

  const toggle = (id: string) =>
    setChosen((list) => (list.includes(id) ? list.filter((entry) => entry !== id) : [...list, id]));

  // The button stays "Creating..." until the new space's page is on its way
  // in: pressed again meanwhile it would make a second space.
  const createSpace = () => {
    if (!user?.id || chosen.length === 0) return;
    const userId = user.id;
    const resources = starterResources
      .filter((item) => chosen.includes(item.id))
      .map((item) => ({ title: item.title, url: item.url }));
    void run(async (navigate) => {
      try {
        const space = await dispatch(
          spaceThunks.createSpace({
            userId,
            data: { title: starterSpaceTitle, description: starterSpaceDescription, resources },
          }),
        ).unwrap();
        if (space?.id) navigate(`/open-space/${encodeURIComponent(space.id)}`);
      } catch {
        // The spaces slice keeps the failure; the picker stays as it was.
      }
    });
  };

  const count = chosen.length;
  return (
    <section className="suggested-content" aria-labelledby="suggested-title">
      <div className="suggested-header">
        <div className="suggested-title-row">
          {/* The glow pulses as a second, brighter-glowing bulb fading in and out over the first. */}
          <span className="suggested-icon-pulse" aria-hidden="true">
            <Lightbulb className="suggested-icon" />
            <Lightbulb className="suggested-icon suggested-icon-glow" />
          </span>
          <h2 className="suggested-title" id="suggested-title">
            Ready to Learn? Pick Your Favorites!
          </h2>
        </div>
        <div className="suggested-actions">
          {count > 0 && (
            <button
              type="button"
              className="create-space-button"
              onClick={createSpace}
              disabled={creating}
            >
              <AutoAwesome aria-hidden="true" />
              <span>
                {creating
                  ? 'Creating...'
                  : `Create Space with ${count} item${count > 1 ? 's' : ''}`}
              </span>
            </button>
          )}
        </div>
      </div>
      <div className="suggested-grid">
        {starterResources.map((item, index) => {
          const selected = chosen.includes(item.id);
          const color = categoryColor(item.category);
          const label = selected ? 'Remove from selection' : 'Add to selection';
          return (
            <div
              key={item.id}
              className={`suggested-card${selected ? ' selected' : ''}`}
              style={
                {
                  '--category-color': color,
                  borderColor: selected ? color : 'rgba(255, 255, 255, 0.1)',
                  animationDelay: `${0.1 * index}s`,
                } as CSSProperties
              }
              onClick={() => toggle(item.id)}
            >
              <div className="suggested-card-top">
                <div className={`resource-icon ${item.resourceType}`} style={{ color }}>
                  {item.icon}
                </div>
                <Tooltip title={label}>
                  <button
                    type="button"
                    className={`select-button${selected ? ' selected' : ''}`}
                    aria-label={`${label}: ${item.title}`}
                    aria-pressed={selected}
                    onClick={(event) => {
                      event.stopPropagation();
                      toggle(item.id);
                    }}
                  >
                    <AddCircleOutline aria-hidden="true" />
                  </button>
                </Tooltip>
              </div>
              <h3 className="suggested-card-title">{item.title}</h3>
              <p className="suggested-card-description">{item.description}</p>
              <div className="suggested-card-footer">
                <span
                  className="category-badge"
                  style={{ color, borderColor: color, backgroundColor: `${color}20` }}
                >
                  {item.category}
                </span>
                <span className="time-badge">{item.estimatedTime} min</span>
              </div>
              {selected && (
                <div className="selected-overlay" aria-hidden="true">
                  <span className="checkmark">✓</span>
                </div>
              )}
            </div>
          );
        })}
      </div>
      <p className="suggested-footer">
        💡 You can always add more resources later or create multiple spaces for different topics
      </p>
    </section>
  );
}
